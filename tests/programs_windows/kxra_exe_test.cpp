// kxra.exe against a drive made by kxra-vdrive.exe, both run as separate Windows
// processes: register, unlock, lock, change, pin-unlock and user-format, each judged by
// what the drive holds afterwards (its pages as kxra-vdrive inspect shows them, the user
// unit's files in its image), not only by what kxra.exe said.

#include "platform/file.h"
#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"
#include "programs_windows/user_unit_image.h"
#include "programs_windows/wine_drive_letter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kxra::test {
namespace {

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string firstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Plugs the drive with page 3's "no window for the user unit" set: the file manager an
// unlock opens otherwise outlives the test and, under Wine, keeps the test's output open.
::testing::AssertionResult plugWithoutWindow(VirtualBusDrive& drive)
{
    if (!patchDrivePage(drive, 3, 33, "01"))
        return ::testing::AssertionFailure() << "page 3 not patched";
    const ProgramResult plugged = drive.plug();
    if (plugged.exitCode != 0)
        return ::testing::AssertionFailure() << "plug: " << plugged.err;
    return ::testing::AssertionSuccess();
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KxraExe, RegisterLockUnlockAndChangeAsTheDriveKeepsThem)
{
    VirtualBusDrive drive({ "--no-admin-key", "--fail-limit", "5" });
    ASSERT_TRUE(plugWithoutWindow(drive));
    const ProgramResult fresh = drive.kxra({ "status" });
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_TRUE(has(fresh.out, "next step: register")) << fresh.out;
    const std::string verifierBefore = readDrivePages(drive).verifier();

    const ProgramResult registered
        = drive.kxra({ "--password-stdin", "register" }, "Pw0Alpha!\nPw0Alpha!\nblue door\n");
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    const std::filesystem::path mount = firstLine(registered.out);
    ASSERT_TRUE(mount.is_absolute() && std::filesystem::is_directory(mount)) << registered.out;
    EXPECT_TRUE(userAreaOpen(drive));
    EXPECT_NE(readDrivePages(drive).verifier(), verifierBefore) << "page 1 holds the new password's verifier";
    std::filesystem::create_directory(mount / "Reports 2026");
    std::ofstream(mount / "Reports 2026" / "Quarterly summary.txt", std::ios::binary)
        << "line one\r\nline two\r\n";
    std::ofstream(mount / "kept.txt", std::ios::binary) << "kept across lock and unlock\n";

    const ProgramResult locked = drive.kxra({ "lock" });
    ASSERT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_FALSE(userAreaOpen(drive));
    const auto files = userUnitFiles(drive.drive());
    ASSERT_TRUE(files.has_value()) << "the image holds a FAT file system that reads cleanly";
    EXPECT_EQ(*files,
        (std::map<std::string, std::string> {
            { "Reports 2026/Quarterly summary.txt", "line one\r\nline two\r\n" },
            { "kept.txt", "kept across lock and unlock\n" } }));
    EXPECT_FALSE(std::filesystem::exists(mount / "kept.txt"))
        << "nothing of a closed unit is left outside it";

    const ProgramResult wrong = drive.kxra({ "--password-stdin", "unlock" }, "Wrong-1!\n");
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;
    EXPECT_EQ(readDrivePages(drive).failureCount(), 1);
    EXPECT_FALSE(userAreaOpen(drive));

    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0);
    EXPECT_EQ(readText(std::filesystem::path(firstLine(unlocked.out)) / "kept.txt"),
        "kept across lock and unlock\n");

    const std::string verifierOfFirst = readDrivePages(drive).verifier();
    const ProgramResult changed = drive.kxra(
        { "--password-stdin", "change-password" }, "Pw0Alpha!\nPw1Bravo?\nPw1Bravo?\nnew hint\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(readDrivePages(drive).verifier(), verifierOfFirst);
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n").exitCode, 4)
        << "the old one is gone";
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw1Bravo?\n").exitCode, 0);
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    const auto after = userUnitFiles(drive.drive());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->size(), 2u) << "a change of password leaves the unit's files alone";
}

TEST(KxraExe, ThePinCodeLiftsTheLockTheDriveCounted)
{
    VirtualBusDrive drive({ "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--fail-limit", "1",
        "--pin-base", "4660" });
    ASSERT_TRUE(plugWithoutWindow(drive));
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Wrong-1!\n").exitCode, 4);
    EXPECT_NE(drive.kxra({ "--password-stdin", "unlock" }, "Wrong-2!\n").exitCode, 0);
    const ProgramResult refused = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    EXPECT_FALSE(userAreaOpen(drive)) << "the right password does not open a locked drive";
    EXPECT_TRUE(has(drive.kxra({ "status", "--json" }).out, "\"nextStep\":\"pin-unlock\""));

    const ProgramResult userId = drive.kxra({ "pin-unlock", "--show-user-id" });
    ASSERT_EQ(userId.exitCode, 0) << userId.err;
    const ProgramResult pin = drive.vdrive("pin-code", { "--user-id", firstLine(userId.out) });
    ASSERT_EQ(pin.exitCode, 0) << pin.err;
    const int countedWhenLocked = readDrivePages(drive).failureCount();
    EXPECT_EQ(drive.kxra({ "pin-unlock", "--pin-stdin" }, "1\n").exitCode, 4) << "a wrong Pin-code";
    EXPECT_EQ(readDrivePages(drive).failureCount(), countedWhenLocked) << "a wrong Pin-code lifts nothing";
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "locked: yes"));

    const ProgramResult lifted = drive.kxra({ "pin-unlock", "--pin-stdin" }, pin.out);
    ASSERT_EQ(lifted.exitCode, 0) << lifted.err;
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0);
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "locked: no"));
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n").exitCode, 0);
    EXPECT_TRUE(userAreaOpen(drive));
}

TEST(KxraExe, UserFormatEmptiesTheUnitAndBringsBackTheInitialPassword)
{
    const std::string initial = "Init#2024";
    VirtualBusDrive drive({ "--initial-password", initial, "--first-use", "normal", "--fail-limit", "3",
        "--user-sectors", "32768" });
    ASSERT_TRUE(plugWithoutWindow(drive));
    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, initial + "\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    std::ofstream(std::filesystem::path(firstLine(unlocked.out)) / "old.txt") << "gone after the format\n";
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    ASSERT_EQ(userUnitFiles(drive.drive()).value_or(std::map<std::string, std::string> {}).size(), 1u);
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n").exitCode, 4);

    const ProgramResult refused = drive.kxra({ "--password-stdin", "user-format" }, initial + "\n");
    EXPECT_EQ(refused.exitCode, 8) << "no terminal and no --yes answers no: " << refused.err;
    EXPECT_EQ(userUnitFiles(drive.drive()).value_or(std::map<std::string, std::string> {}).size(), 1u);

    const ProgramResult format = drive.kxra({ "--password-stdin", "--yes", "user-format" }, initial + "\n");
    ASSERT_EQ(format.exitCode, 0) << format.err;
    EXPECT_TRUE(has(format.err, "User Format is completed.")) << format.err;
    EXPECT_FALSE(has(format.err, initial)) << "the password is never shown";
    const std::string page1 = readPageHex(drive, 1);
    const std::string page5 = readPageHex(drive, 5);
    ASSERT_EQ(page1.size(), 1024u);
    EXPECT_EQ(page1.substr(0, 2 * 193), page5.substr(0, 2 * 193))
        << "page 1 is the administrator's page 5 again";
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0);
    const auto files = userUnitFiles(drive.drive());
    ASSERT_TRUE(files.has_value()) << "a FAT file system that reads cleanly";
    EXPECT_TRUE(files->empty());
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, initial + "\n").exitCode, 0);
}

// An antivirus model whose page 3 forbids every Windows version (bits 1..1024): kxra.exe
// is refused before anything is asked, as the Linux build is refused on a host that has
// a bit; with the mask cleared the same drive is admitted.
TEST(KxraExe, APage3ThatForbidsThisSystemRefusesTheDrive)
{
    VirtualBusDrive drive(
        { "--model", "QVX7-PKDLU", "--initial-password", "Pw0Alpha!", "--first-use", "normal" });
    ASSERT_TRUE(patchDrivePage(drive, 3, 20, "ff070000"));
    ASSERT_TRUE(plugWithoutWindow(drive));
    const ProgramResult refused = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_TRUE(has(refused.err, "This OS is not permitted.")) << refused.err;
    EXPECT_FALSE(userAreaOpen(drive));
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0) << "no password was tried";

    ASSERT_EQ(drive.unplug().exitCode, 0);
    ASSERT_TRUE(patchDrivePage(drive, 3, 20, "00000000"));
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult status = drive.kxra({ "status" });
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_FALSE(has(status.err, "This OS is not permitted.")) << status.err;
}

// A user unit whose volume has a drive letter is formatted as Windows formats a real
// drive's: after the file system is written onto its sectors, FORMAT.COM of the system
// folder (here a stand-in that records its command line and ends with the code it is
// told) runs over the letter. Its exit code decides what kxra.exe reports.
TEST(KxraExe, UserFormatRunsFormatComOverTheUnitsDriveLetter)
{
    const std::filesystem::path standIn
        = std::filesystem::path(platform::ownExecutablePath()).parent_path() / "kxra-format-stand-in.exe";
    SystemFolderProgram formatCom(standIn, "FORMAT.COM");
    ASSERT_TRUE(formatCom.valid());
    struct Case {
        const char* name;
        std::string exitCode;
        int kxraExit;
        const char* told;
    };
    const Case cases[] = {
        { "FORMAT.COM succeeds", "0", 0, "User Format is completed." },
        { "FORMAT.COM fails", "4", 1, "SYSTEM-ERROR: DevResetDrive (error-code: 9)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string initial = "Init#2024";
        VirtualBusDrive drive(
            { "--initial-password", initial, "--first-use", "normal", "--user-sectors", "32768" });
        ASSERT_TRUE(plugWithoutWindow(drive));
        std::filesystem::create_directories(drive.drive() / "volume");
        WineDriveLetter letter('K', drive.drive() / "volume");
        ASSERT_TRUE(letter.valid()) << "K: is the user unit's folder";
        const std::filesystem::path record = drive.home() / "format-command.txt";
        const ProgramResult format = drive.kxraWith(
            { { "KXRA_FORMAT_RECORD", record.string() }, { "KXRA_FORMAT_EXIT", c.exitCode } },
            { "--password-stdin", "--yes", "user-format" }, initial + "\n");
        EXPECT_EQ(format.exitCode, c.kxraExit) << format.err;
        EXPECT_TRUE(has(format.err, c.told)) << format.err;
        const std::string command = readText(record);
        EXPECT_TRUE(has(command, "\\system32\\FORMAT.COM K: /FS:FAT /Q /V:USER_DRV /X /U /backup\n"))
            << command;
        EXPECT_EQ(std::count(command.begin(), command.end(), '\n'), 1) << "started once";
        const auto files = userUnitFiles(drive.drive());
        ASSERT_TRUE(files.has_value()) << "the file system written onto the sectors reads cleanly";
        EXPECT_TRUE(files->empty());
    }
}

TEST(KxraExe, TheHidPersonalityOpensAndLocksTheUnit)
{
    VirtualBusDrive drive(
        { "--serial", "HID12345", "--initial-password", "Pw0Alpha!", "--first-use", "normal" });
    ASSERT_TRUE(patchDrivePage(drive, 3, 33, "01"));
    ASSERT_EQ(drive.plug({ "--hid" }).exitCode, 0);
    const ProgramResult status = drive.kxra({ "status", "--json" });
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(has(status.out, "\"route\":\"hid\"")) << status.out;
    EXPECT_TRUE(has(status.out, "\"serial\":\"HID12345")) << status.out;
    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(userAreaOpen(drive));
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_FALSE(userAreaOpen(drive));
}

} // namespace
} // namespace kxra::test
