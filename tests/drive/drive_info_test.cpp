#include "app/models.h"
#include "drive/drive_info.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

using namespace kxra;

TEST(DevGetVidPid, ReadsTheIdsOnEveryRoute)
{
    for (bool hid : { false, true }) {
        SCOPED_TRACE(hid ? "HID route" : "pass-through route");
        test::VirtualDriveFixture d({}, hid);
        std::uint16_t vid = 0, pid = 0;
        ASSERT_EQ(drive::DevGetVidPid(d.context(), hid ? d.hidInterface() : d.manageUnit(), vid, pid), 0);
        EXPECT_EQ(vid, app::KestrelVendorId);
        EXPECT_EQ(pid, hid ? 0x013E : 0x013D);
        ASSERT_TRUE(d.unplug());
        EXPECT_EQ(drive::DevGetVidPid(d.context(), hid ? d.hidInterface() : d.manageUnit(), vid, pid),
            hid ? 17 : 16);
        EXPECT_EQ(vid, 0);
        EXPECT_EQ(pid, 0);
    }
    test::VirtualDriveFixture d;
    auto unknown = d.manageUnit();
    unknown.bHid = static_cast<app::AccessPath>(7);
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(drive::DevGetVidPid(d.context(), unknown, vid, pid), 31);
}

TEST(DevGetIdForm, TellsTheTwoForms)
{
    for (int form : { 1, 2 }) {
        vdrive::CreateOptions options;
        options.idForm = form;
        test::VirtualDriveFixture d(options);
        int out = -1;
        EXPECT_EQ(drive::DevGetIdForm(d.context(), d.manageUnit(), out), 0);
        EXPECT_EQ(out, form);
    }
    test::VirtualDriveFixture d;
    d.armFault("fail", 1);
    int out = -1;
    EXPECT_EQ(drive::DevGetIdForm(d.context(), d.manageUnit(), out), 2);
    EXPECT_EQ(out, 0);
}
