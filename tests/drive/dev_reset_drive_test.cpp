// Resetting the user area of the virtual drive: the drive destroys the data, the area
// comes back closed, guarded by the temporary password and formatted.

#include "drive/dev_reset_drive.h"
#include "support/fat_tools.h"
#include "support_drive/real_time_processes.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace kxra;

namespace {

using test::RealTimeProcesses;

vdrive::CreateOptions withPassword()
{
    vdrive::CreateOptions o;
    o.initialPassword = std::string("Secret1");
    return o;
}

TEST(DevResetDrive, LeavesTheUserAreaClosedFormattedAndOnTheTemporaryPassword)
{
    test::VirtualDriveFixture drive(withPassword());
    drive.state().OsClass = 4;
    drive.state().OsKind = 6;
    RealTimeProcesses processes;
    transport::FormatHost host { processes };
    std::ofstream(drive.paths().volume() / "private.txt") << "user data";

    ASSERT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 0, "Fresh Start!"), 0);

    auto state = vdrive::loadState(drive.paths(), nullptr);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->areas[0].open);
    EXPECT_NE(state->areas[0].protectWord, 0u);
    EXPECT_EQ(state->areas[0].password, vdrive::kTemporaryPassword);
    EXPECT_TRUE(std::filesystem::is_empty(drive.paths().volume()));

    const std::string image = drive.paths().image(0).string();
    test::TempDir dir;
    const std::string partition = (dir / "partition.img").string();
    ASSERT_TRUE(test::extractPartition(image, 32 * 512, partition));
    const auto fsck = test::runTool({ "fsck.fat", "-n", partition });
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const auto list = test::runTool({ "mdir", "-i", image + "@@16384", "::" });
    EXPECT_NE(list.output.find("FRESH START"), std::string::npos) << list.output;
}

TEST(DevResetDrive, ALogicalUnitAboveOneIsRefusedBeforeTouchingTheDrive)
{
    test::VirtualDriveFixture drive;
    platform::FakeProcessControl processes;
    transport::FormatHost host { processes };
    drive.armFault("unplug", 1);
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 2, "x"), 1);
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), -1, std::nullopt), 1);
    auto faults = vdrive::loadFaults(drive.paths(), nullptr);
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults->count, 0u);
}

TEST(DevResetDrive, AFailedFormatGivesNineAndLeavesTheAreaOnTheTemporaryPassword)
{
    test::VirtualDriveFixture drive(withPassword());
    drive.state().OsClass = 4;
    platform::FakeProcessControl processes;
    transport::FormatHost host { processes, { "/nonexistent/mkfs.fat" } };
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 0, std::nullopt), 9);
    auto state = vdrive::loadState(drive.paths(), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->areas[0].password, vdrive::kTemporaryPassword);
}

} // namespace
