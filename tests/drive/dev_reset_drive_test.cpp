// Resetting the user area of the virtual drive: the drive destroys the data, the area
// comes back closed, guarded by the temporary password and formatted.

#include "drive/area_operations.h"
#include "drive/dev_reset_drive.h"
#include "drive/sdm_private_area.h"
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
    format::FormatHost host { processes };
    // A file written while the unit was open is on the unit once it closed.
    std::array<std::uint8_t, 16> password {};
    std::copy_n("Secret1", 7, password.begin());
    ASSERT_EQ(drive::SDM_OpenPrivate(drive.context(), drive.manageUnit(), password), 0);
    std::ofstream(drive.paths().volume() / "private.txt") << "user data";
    ASSERT_EQ(drive::SDM_ClosePrivate(drive.context(), drive.manageUnit()), 0);
    const std::string at = drive.paths().image(0).string() + "@@" + std::to_string(32 * 512);
    EXPECT_NE(test::runTool({ "mdir", "-i", at, "::" }).output.find("private"), std::string::npos);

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
    EXPECT_EQ(list.output.find("private"), std::string::npos) << list.output;
}

TEST(DevResetDrive, ALogicalUnitAboveOneIsRefusedBeforeTouchingTheDrive)
{
    test::VirtualDriveFixture drive;
    platform::FakeProcessControl processes;
    format::FormatHost host { processes };
    drive.armFault("unplug", 1);
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 2, "x"), 1);
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), -1, std::nullopt), 1);
    auto faults = vdrive::loadFaults(drive.paths(), nullptr);
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults->count, 0u);
}

TEST(DevResetDrive, AFailedFormatGivesNineAndLeavesTheAreaOnTheTemporaryPassword)
{
#ifdef _WIN32
    GTEST_SKIP() << "the virtual bus formats its own partitions here: no format program to fail";
#endif
    test::VirtualDriveFixture drive(withPassword());
    drive.state().OsClass = 4;
    platform::FakeProcessControl processes;
    format::FormatHost host { processes, { "/nonexistent/mkfs.fat" } };
    EXPECT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 0, std::nullopt), 9);
    auto state = vdrive::loadState(drive.paths(), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->areas[0].password, vdrive::kTemporaryPassword);
}

// The area status as the drive reports it: word 1 (protection) and word 2 (visible).
std::pair<std::uint32_t, std::uint32_t> areaWords(test::VirtualDriveFixture& drive, std::uint8_t area)
{
    transport::AreaStatus status {};
    EXPECT_EQ(drive.commands().CmdGetAreaStatus(drive.manageUnit(), area, status), 0);
    return { status.word(1), status.word(2) };
}

// Steps 3 and 4 on the management unit: it is unguarded and visible (word 2 = 2),
// is guarded with the temporary password, then reset to unguarded and formatted. A
// second reset starts from the state the first one left.
TEST(DevResetDrive, ResetsTheUnguardedManagementUnitTwice)
{
    test::VirtualDriveFixture drive(withPassword());
    drive.state().OsClass = 4;
    drive.state().OsKind = 6;
    RealTimeProcesses processes;
    format::FormatHost host { processes };
    EXPECT_EQ(areaWords(drive, 1), std::make_pair(0u, 2u));
    ASSERT_EQ(drive::DevPAWriteProtect(drive.context(), drive.manageUnit(), 1, false), 0);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(drive::DevResetDrive(drive.context(), host, drive.manageUnit(), 1, "MANAGE"), 0) << round;
        EXPECT_EQ(areaWords(drive, 1), std::make_pair(0u, 2u)) << round;
        auto state = vdrive::loadState(drive.paths(), nullptr);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->areas[1].protectWord, 0u);
        const std::string at = drive.paths().image(1).string() + "@@" + std::to_string(32 * 512);
        const auto list = test::runTool({ "mdir", "-i", at, "::" });
        EXPECT_NE(list.output.find("MANAGE"), std::string::npos) << list.output;
    }
    // The user area was not touched.
    EXPECT_NE(areaWords(drive, 0).first, 0u);
}

// Step 3 on an unguarded user area (as a reset to no password leaves it): it reports
// word 2 = 2, is guarded with the temporary password, reset, formatted and closed.
TEST(DevResetDrive, GuardsResetsAndClosesAnUnguardedUserArea)
{
    vdrive::CreateOptions o;
    test::VirtualDriveFixture drive(o);
    drive.state().OsClass = 4;
    drive.state().OsKind = 6;
    {
        vdrive::DriveLock lock(drive.paths());
        auto state = vdrive::loadState(drive.paths(), nullptr);
        ASSERT_TRUE(state);
        state->areas[0].protectWord = 0;
        state->areas[0].password.fill(0);
        ASSERT_TRUE(vdrive::saveState(drive.paths(), *state, nullptr));
    }
    EXPECT_EQ(areaWords(drive, 0), std::make_pair(0u, 2u));
    RealTimeProcesses processes;
    format::FormatHost host { processes };

    ASSERT_EQ(drive::DevResetDrive(drive.context(), host, drive.userUnit(), 0, "AGAIN"), 0);

    auto state = vdrive::loadState(drive.paths(), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->areas[0].protectWord, vdrive::areaProtectWord(0));
    EXPECT_EQ(state->areas[0].password, vdrive::kTemporaryPassword);
    EXPECT_EQ(areaWords(drive, 0), std::make_pair(vdrive::areaProtectWord(0), 0u));
}

} // namespace
