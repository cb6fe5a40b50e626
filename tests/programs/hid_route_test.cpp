// The drive in its HID personality: the commands travel over HID, the user unit comes
// up after the unlock (one device level lower), and the lock closes it again.

#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Init#2024";

TEST(HidRoute, UnlockOpensAndMountsTheUnitAndLockClosesIt)
{
    VirtualBusDrive drive({ "--initial-password", kPassword, "--first-use", "normal", "--user-sectors",
        "4096", "--manage-sectors", "2048" });
    ASSERT_EQ(drive.plug({ "--hid" }).exitCode, 0);

    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.err.find("SYSTEM-ERROR"), std::string::npos) << opened.err;
    const std::string mountPoint = opened.out.substr(0, opened.out.find('\n'));
    EXPECT_TRUE(std::filesystem::is_directory(mountPoint)) << mountPoint;
    EXPECT_TRUE(userAreaOpen(drive));

    const ProgramResult status = drive.kxra({ "status", "--json" });
    EXPECT_NE(status.out.find("\"route\":\"hid\""), std::string::npos) << status.out;

    const ProgramResult locked = drive.kxra({ "lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_FALSE(userAreaOpen(drive));
    EXPECT_NE(drive.vdrive("inspect").out.find("mode: hid"), std::string::npos);

    // A wrong password on this route is counted and leaves the area closed.
    const ProgramResult wrong = drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;
    EXPECT_FALSE(userAreaOpen(drive));
    EXPECT_EQ(readDrivePages(drive).failureCount(), 1);
}

} // namespace
} // namespace kxra::test
