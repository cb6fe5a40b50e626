#include "drive/dev_check_init.h"
#include "drive/dev_check_mode.h"
#include "drive/sdm_pages.h"
#include "support_drive/spy_bus.h"
#include "transport/byte_order.h"

#include <gtest/gtest.h>

using namespace kxra;

namespace {

enum class Lun1 { Unknown, ManageUnit, UserUnit };

struct ModeCase {
    const char* name;
    int selector;
    bool demandProtected;
    Lun1 lun1;
    bool area0Protected;
    std::uint8_t areaCount;
    int result;
    int out;
};

} // namespace

TEST(DevCheckMode, SelectorsOnTheVirtualDrive)
{
    // The virtual drive: two areas, area 0 guarded by a password, area 1 open.
    const ModeCase cases[] = {
        { "admission: two areas, area 0 protected", 7, true, Lun1::ManageUnit, true, 2, 0, 1 },
        { "selector 7 with area 0 unprotected and protection demanded", 7, true, Lun1::ManageUnit, false, 2,
            0, 0 },
        { "selector 7 with area 0 unprotected, not demanded", 7, false, Lun1::ManageUnit, false, 2, 0, 1 },
        { "selector 7, the second unit is logical unit 0", 7, true, Lun1::UserUnit, true, 2, 0, 0 },
        { "selector 7 without the second unit", 7, true, Lun1::Unknown, true, 2, 0, 1 },
        { "selector 7 on a one-area drive", 7, false, Lun1::Unknown, true, 1, 0, 0 },
        { "selector 3 refused with a known second unit", 3, false, Lun1::ManageUnit, false, 1, 2, 0 },
        { "selector 8 refused with a known second unit", 8, false, Lun1::ManageUnit, true, 1, 2, 0 },
        { "selector 3: one area, unprotected", 3, false, Lun1::Unknown, false, 1, 0, 1 },
        { "selector 255 as 3, two areas", 255, false, Lun1::Unknown, false, 2, 0, 0 },
        { "selector 8: one area, protected", 8, false, Lun1::Unknown, true, 1, 0, 1 },
        { "selector 8: one area, unprotected", 8, false, Lun1::Unknown, false, 1, 0, 0 },
        { "selector 21: the second unit is no CD-ROM", 21, false, Lun1::ManageUnit, true, 2, 0, 0 },
        { "selector 21 without the second unit", 21, false, Lun1::Unknown, true, 2, 0, 1 },
        { "unknown selector", 4, false, Lun1::Unknown, true, 2, 2, 0 },
        { "zero areas", 7, false, Lun1::Unknown, true, 0, 3, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vdrive::CreateOptions options;
        options.initialPassword = "Secret12";
        test::SpiedDrive d(options);
        d.spy.rewriteReply = [&](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
            if (cdb[0] != 0xFF)
                return;
            if (cdb[1] == 0x21 && !data.empty())
                data[0] = c.areaCount;
            if (cdb[1] == 0xA0 && cdb[3] == 0 && !c.area0Protected && data.size() >= 8)
                transport::writeLe32(data, 4, 0);
        };
        app::DevPathBlock lun1 {};
        if (c.lun1 == Lun1::ManageUnit)
            lun1 = d.fixture.manageUnit().DevPath;
        if (c.lun1 == Lun1::UserUnit)
            lun1 = d.fixture.userUnit().DevPath;
        int out = -1;
        EXPECT_EQ(drive::DevCheckMode(
                      d.context, d.fixture.userUnit(), lun1, c.selector, c.demandProtected, out, false),
            c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST(DevCheckMode, TheFirstUnitMustBeLogicalUnit0AndBlock8Valid)
{
    struct Case {
        const char* name;
        std::function<void(std::span<const std::uint8_t>, std::span<std::uint8_t>)> rewrite;
        int result;
        int out;
    };
    const Case cases[] = {
        { "unit 0 reports index 1",
            [](auto cdb, auto data) {
                if (cdb[0] == 0x06 && data.size() > 385)
                    data[385] = 1;
            },
            0, 0 },
        { "unit index above the bound: the LUN query fails",
            [](auto cdb, auto data) {
                if (cdb[0] == 0x06 && data.size() > 385)
                    data[385] = 5;
            },
            6, 0 },
        { "block 8 answers as another block",
            [](auto cdb, auto data) {
                if (cdb[0] == 0xFF && cdb[1] == 0x00 && cdb[2] == 0x00)
                    data[0] = 7;
            },
            4, 0 },
        { "block 8 not valid",
            [](auto cdb, auto data) {
                if (cdb[0] == 0xFF && cdb[1] == 0x00 && cdb[2] == 0x00)
                    data[6] = 0;
            },
            5, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SpiedDrive d;
        d.spy.rewriteReply = c.rewrite;
        int out = -1;
        EXPECT_EQ(drive::DevCheckMode(
                      d.context, d.fixture.userUnit(), d.fixture.manageUnit().DevPath, 7, true, out, false),
            c.result);
        EXPECT_EQ(out, c.out);
    }
}

TEST(DevCheckMode, OnTheHidRouteTheUnitsAreNotChecked)
{
    test::VirtualDriveFixture d({}, true);
    int out = -1;
    EXPECT_EQ(drive::DevCheckMode(d.context(), d.hidInterface(), {}, 7, true, out, true), 0);
    EXPECT_EQ(out, 1);
    d.state().DriveFound = 0;
    EXPECT_EQ(drive::DevCheckMode(d.context(), d.hidInterface(), {}, 7, true, out, true), 255);
    EXPECT_EQ(out, 0);
}

TEST(DevCheckInit, OnlyUnreadableAllZeroPagesAreInitialisedAgain)
{
    test::VirtualDriveFixture d;
    const auto device = d.manageUnit();
    bool reinitialised = true;
    ASSERT_EQ(drive::DevCheckInit(d.context(), device, reinitialised), 0);
    EXPECT_FALSE(reinitialised);

    // A raw write leaves a page waiting for initialisation: page 6 all zero, page 12
    // with content, page 4 all zero (initialised together with page 5).
    drive::ConfigPage zero {};
    drive::ConfigPage content {};
    content[10] = 0x5A;
    ASSERT_EQ(d.commands().CmdWritePageRaw(device, 6, zero), 0);
    ASSERT_EQ(d.commands().CmdWritePageRaw(device, 12, content), 0);
    ASSERT_EQ(d.commands().CmdWritePageRaw(device, 4, zero), 0);
    ASSERT_EQ(d.commands().CmdWritePageRaw(device, 5, zero), 0);

    ASSERT_EQ(drive::DevCheckInit(d.context(), device, reinitialised), 0);
    EXPECT_TRUE(reinitialised);
    drive::ConfigPage page {};
    for (int number : { 4, 5, 6 })
        EXPECT_EQ(drive::SDM_LoadPage(d.context(), device, number, &page), 0) << "page " << number;
    EXPECT_EQ(drive::SDM_LoadPage(d.context(), device, 12, &page), 3) << "a page with content is left alone";
    // The retries wait 10 ms after each page that did not load (4, 6 and 12).
    EXPECT_EQ(d.clock().sleeps(), (std::vector<std::uint64_t> { 10, 10, 10 }));
}
