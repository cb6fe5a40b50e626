#include "app/models.h"
#include "drive/drive_identity.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "strings/message_ids.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

using namespace kxra;

namespace {

// What admission records: page 2 bytes 0..127 of the drive.
void admit(test::VirtualDriveFixture& d)
{
    drive::ConfigPage page2 {};
    ASSERT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), drive::page::AdminKey, &page2), 0);
    d.state().AdmittedIdentity = drive::HAP2(page2).identity();
}

} // namespace

TEST(CheckDriveIdentity, TheAdmittedDrivePassesAndSetsTheProgramName)
{
    test::VirtualDriveFixture d;
    admit(d);
    d.state().ProgramName = "reduruzi.exe";
    app::UiMessage message;
    EXPECT_EQ(drive::CheckDriveIdentity(d.context(), d.manageUnit(), true, &message), 1);
    EXPECT_EQ(message.stringId, 0);
    EXPECT_EQ(d.state().ProgramName, "ZARUDEDI_R.exe");
}

TEST(CheckDriveIdentity, ADriveWhosePage2ChangedIsRefused)
{
    for (bool firstConnection : { true, false }) {
        test::VirtualDriveFixture d;
        admit(d);
        drive::ConfigPage page2 {};
        ASSERT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), 2, &page2), 0);
        drive::HAP2 hap2(page2);
        drive::BigNumberBytes modulus = hap2.adminModulus();
        modulus[36] ^= 0x01; // another administrator key
        hap2.setAdminModulus(modulus);
        ASSERT_EQ(drive::SDM_SavePage(d.context(), d.manageUnit(), 2, &page2), 0);
        app::UiMessage message;
        EXPECT_EQ(drive::CheckDriveIdentity(d.context(), d.manageUnit(), firstConnection, &message), 0);
        EXPECT_EQ(message.stringId,
            firstConnection ? strings::msg::NotTheFirstDrive : strings::msg::OtherMasterKey);
        EXPECT_EQ(message.args, std::vector<std::string> { "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3" });
    }
}

TEST(CheckDriveIdentity, IdsAndUnreadableDrivesGiveTheirMessages)
{
    struct Case {
        const char* name;
        const char* model;
        std::uint16_t vendorId;
        bool hid;
        bool unplugged;
        int page2FailsAt; // 0: no fault
        int stringId;
        std::size_t argCount;
    };
    const Case cases[] = {
        { "QVX7-FGX is known but not accepted", "QVX7-FGX", app::KestrelVendorId, false, false, 0,
            strings::msg::IdentityIdError, 1 },
        { "another vendor", "QVX7-PKDL", 0x1234, false, false, 0, strings::msg::IdentityIdError, 1 },
        { "unplugged, pass-through route", "QVX7-PKDL", app::KestrelVendorId, false, true, 0,
            strings::msg::IdentityNotConnected, 1 },
        { "unplugged, HID route names the program", "QVX7-PKDL", app::KestrelVendorId, true, true, 0,
            strings::msg::IdentityNotConnectedEnd, 2 },
        // Commands: information block, inquiry, read page 2.
        { "page 2 unreadable", "QVX7-PKDL", app::KestrelVendorId, false, false, 3,
            strings::msg::IdentityNotConnected, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vdrive::CreateOptions options;
        options.model = c.model;
        options.vendorId = c.vendorId;
        test::VirtualDriveFixture d(options, c.hid);
        const auto device = c.hid ? d.hidInterface() : d.manageUnit();
        if (c.unplugged) {
            ASSERT_TRUE(d.unplug());
        }
        if (c.page2FailsAt != 0)
            d.armFault("fail", static_cast<std::uint64_t>(c.page2FailsAt));
        app::UiMessage message;
        EXPECT_EQ(drive::CheckDriveIdentity(d.context(), device, true, &message), 0);
        EXPECT_EQ(message.stringId, c.stringId);
        ASSERT_EQ(message.args.size(), c.argCount);
        EXPECT_EQ(message.args[0], "QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3");
        if (c.argCount == 2) {
            EXPECT_EQ(message.args[1], d.state().ProgramName);
        }
    }
}

TEST(ModelName, NamesEveryModelOfTheTableAndLeavesOthersUntouched)
{
    for (const char* model : { "QVX7-PKDL", "QVX7-FGX" }) {
        vdrive::CreateOptions options;
        options.model = model;
        test::VirtualDriveFixture d(options);
        std::string name = "unchanged";
        EXPECT_EQ(drive::ModelName(d.context(), d.manageUnit(), name), 0);
        EXPECT_EQ(name, model);
        // CheckAcceptedDrive alone: the FGX is refused before any page is read.
        EXPECT_EQ(drive::CheckAcceptedDrive(d.context(), d.manageUnit()), std::string(model) == "QVX7-PKDL");
        ASSERT_TRUE(d.unplug());
        name = "unchanged";
        EXPECT_EQ(drive::ModelName(d.context(), d.manageUnit(), name), 0);
        EXPECT_EQ(name, "unchanged");
    }
}
