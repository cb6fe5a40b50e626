// A command lost while kxra looks for the drive's units: the drive stays in its storage
// personality (its HID one would keep the unit closed to this route), and the next
// unlock opens the unit and the lock closes it.

#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Init#2024";

struct Case {
    const char* name;
    const char* fault; // kxra-vdrive fault option
    int index; // the command it hits: the first commands are the unit scan's
};

// The case's name in test listings (ctest names the test after it).
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class DiscoveryFault : public ::testing::TestWithParam<Case> { };

TEST_P(DiscoveryFault, TheDriveKeepsItsRouteAndOpensNextTime)
{
    const Case& c = GetParam();
    VirtualBusDrive drive({ "--initial-password", kPassword, "--first-use", "normal", "--user-sectors",
        "4096", "--manage-sectors", "2048" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    ASSERT_EQ(drive.vdrive("fault", { c.fault, std::to_string(c.index) }).exitCode, 0);

    const ProgramResult cut = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
    ASSERT_FALSE(cut.timedOut);
    EXPECT_FALSE(std::filesystem::exists(drive.drive() / "faults")) << "the fault never fired";
    // Either opened or told, never rerouted in silence; a refused run leaves the area closed.
    if (cut.exitCode != 0) {
        EXPECT_FALSE(cut.err.empty());
        EXPECT_FALSE(userAreaOpen(drive)) << cut.err;
    }
    const ProgramResult inspected = drive.vdrive("inspect");
    EXPECT_NE(inspected.out.find("mode: storage"), std::string::npos) << inspected.out << "\n" << cut.err;

    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    const std::string mountPoint = opened.out.substr(0, opened.out.find('\n'));
    EXPECT_TRUE(std::filesystem::is_directory(mountPoint)) << mountPoint;
    const ProgramResult locked = drive.kxra({ "lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_FALSE(userAreaOpen(drive));
}

INSTANTIATE_TEST_SUITE_P(Kxra, DiscoveryFault,
    ::testing::Values(Case { "fail_first", "--fail", 1 }, Case { "fail_second", "--fail", 2 },
        Case { "fail_third", "--fail", 3 }, Case { "fail_fourth", "--fail", 4 },
        Case { "fail_fifth", "--fail", 5 }, Case { "drop_first", "--drop", 1 },
        Case { "drop_fourth", "--drop", 4 }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
