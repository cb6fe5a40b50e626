#include "drive/dev_check_present.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

using namespace kxra;

TEST(DevCheckPresent, AnswersOnEveryRouteOfAPluggedDrive)
{
    test::VirtualDriveFixture drive;
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), drive.manageUnit()), 0);
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), drive.userUnit()), 0);
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), drive.hidInterface()), 0);
}

TEST(DevCheckPresent, AnUnpluggedDriveIsTriedTwiceOnTheScsiRoute)
{
    test::VirtualDriveFixture drive;
    ASSERT_TRUE(drive.unplug());
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), drive.manageUnit()), 255);
    EXPECT_EQ(drive.clock().sleeps(), std::vector<std::uint64_t> { 10 });
}

TEST(DevCheckPresent, RoutesWithoutACommandFollowDriveFoundAndUnknownRoutesGive31)
{
    test::VirtualDriveFixture drive;
    drive.state().DriveFound = 0;
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), drive.hidInterface()), 255);
    auto vendorDriver = app::DeviceRef::make(app::AccessPath::VendorDriver, "x");
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), vendorDriver), 255);
    auto aspi = app::DeviceRef::make(app::AccessPath::Aspi, "x");
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), aspi), 255);
    auto unknown = drive.manageUnit();
    unknown.bHid = static_cast<app::AccessPath>(4);
    EXPECT_EQ(drive::DevCheckPresent(drive.context(), unknown), 31);
}
