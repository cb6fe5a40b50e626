// Every command of kxra and kxra-vdrive as a user runs them: built executables in
// separate processes, a virtual drive on a virtual bus, passwords on standard input.

#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::test {
namespace {

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KxraCommands, RegisterUnlockLockAndChangeOnAUserModeDrive)
{
    VirtualBusDrive drive({ "--no-admin-key", "--fail-limit", "5" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "next step: register"));

    const ProgramResult registered
        = drive.kxra({ "--password-stdin", "register" }, "Pw0Alpha!\nPw0Alpha!\nblue door\n");
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    const std::filesystem::path mount = firstLine(registered.out);
    ASSERT_TRUE(std::filesystem::is_directory(mount)) << registered.out;
    std::ofstream(mount / "kept.txt") << "kept across lock and unlock\n";
    EXPECT_EQ(drive.kxra({ "register" }).exitCode, 7) << "a password is registered already";

    const ProgramResult locked = drive.kxra({ "lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "user unit: vbus:")) << "still listed, now closed";

    const ProgramResult wrong = drive.kxra({ "--password-stdin", "unlock" }, "Wrong-1!\n");
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "failures: 1 of 5"));

    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_EQ(readText(std::filesystem::path(firstLine(unlocked.out)) / "kept.txt"),
        "kept across lock and unlock\n");
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "failures: 0 of 5"));

    const ProgramResult changed = drive.kxra(
        { "--password-stdin", "change-password" }, "Pw0Alpha!\nPw1Bravo?\nPw1Bravo?\nnew hint\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n").exitCode, 4)
        << "the old one is gone";
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw1Bravo?\n").exitCode, 0);
}

TEST(KxraCommands, TheReadmeExampleDriveAsksForTheFirstChangeWithItsNotice)
{
    VirtualBusDrive drive(
        { "--initial-password-file", "-", "--policy", "8,1,1,0", "--fail-limit", "5" }, "Init#2024\n");
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult status = drive.kxra({ "status" });
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_FALSE(has(status.err, "StructualCheck")) << status.err;
    EXPECT_TRUE(has(status.out, "first use: change-demanded")) << status.out;
    EXPECT_TRUE(has(status.out, "next step: unlock")) << status.out;

    const ProgramResult changed
        = drive.kxra({ "--password-stdin", "unlock" }, "Init#2024\nNew#Pass1\nNew#Pass1\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    // The terminal's wording: no OK button to press.
    EXPECT_TRUE(
        has(changed.err, "You need to change the password at the beginning: type the current password"))
        << changed.err;
    EXPECT_FALSE(has(changed.err, "OK button")) << changed.err;
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "first use: normal"));
}

TEST(KxraCommands, ALockedDriveSaysWhatToDoAndThePinCodeLiftsTheLock)
{
    VirtualBusDrive drive({ "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--fail-limit", "1",
        "--pin-base", "4660", "--recovery-allowed", "--id-name", "../BOB" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Wrong-1!\n").exitCode, 4);
    EXPECT_NE(drive.kxra({ "--password-stdin", "unlock" }, "Wrong-2!\n").exitCode, 0);
    const ProgramResult refused = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    const ProgramResult status = drive.kxra({ "status" });
    EXPECT_TRUE(has(status.out, "locked: yes")) << status.out;
    EXPECT_TRUE(has(status.out, "next step: pin-unlock")) << status.out;
    EXPECT_TRUE(has(drive.kxra({ "status", "--json" }).out, "\"nextStep\":\"pin-unlock\""));

    // The Password-Recovery file, read back with the administrator's key.
    const std::filesystem::path recovery = drive.home() / "bob.pwd";
    const ProgramResult saved = drive.kxra({ "recovery-file", recovery.string() });
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(std::filesystem::file_size(recovery), 3072u);
    ProgramRun readRecovery;
    readRecovery.program = builtProgram("kxra-vdrive");
    readRecovery.args = { "read-recovery", recovery.string(), drive.drive().string() };
    readRecovery.env = drive.environment();
    const ProgramResult decrypted = runProgram(readRecovery);
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_TRUE(has(decrypted.out, "password: Pw0Alpha!")) << decrypted.out;
    EXPECT_TRUE(has(decrypted.out, "id-name: ../BOB")) << decrypted.out;

    const ProgramResult userId = drive.kxra({ "pin-unlock", "--show-user-id" });
    ASSERT_EQ(userId.exitCode, 0) << userId.err;
    const ProgramResult pin = drive.vdrive("pin-code", { "--user-id", firstLine(userId.out) });
    ASSERT_EQ(pin.exitCode, 0) << pin.err;
    EXPECT_EQ(drive.kxra({ "pin-unlock", "--pin-stdin" }, "1\n").exitCode, 4) << "a wrong Pin-code";
    const ProgramResult lifted = drive.kxra({ "pin-unlock", "--pin-stdin" }, pin.out);
    ASSERT_EQ(lifted.exitCode, 0) << lifted.err;
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "locked: no"));
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n").exitCode, 0);
}

TEST(KxraCommands, TheUsageExpiryWipeRunsFromKxra)
{
    VirtualBusDrive drive({ "--initial-password", "Init#2024", "--first-use", "normal", "--usage-expiry",
        "2001-01-01", "--wipe-on-expiry" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult wiped = drive.kxra({ "status" });
    EXPECT_FALSE(has(wiped.err, "DevResetDrive")) << wiped.err;
    EXPECT_TRUE(has(wiped.err, "All data in the user-drive is deleted")) << wiped.err;
    // From now on the drive says it was wiped, and the password is of no use.
    const ProgramResult after = drive.kxra({ "--password-stdin", "unlock" }, "Init#2024\n");
    EXPECT_NE(after.exitCode, 0);
    EXPECT_TRUE(has(after.err, "The Password is expired. All data in the user-drive is deleted."))
        << after.err;
}

TEST(KxraCommands, TheTraceFileHoldsTheCommandsAndIsPrivate)
{
    VirtualBusDrive drive({ "--initial-password", "Pw0Alpha!", "--first-use", "normal" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    const std::filesystem::path trace = drive.home() / "trace.txt";
    const ProgramResult unlocked = drive.kxraWith(
        { { "KXRA_TRACE", trace.string() } }, { "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    const std::string lines = readText(trace);
    EXPECT_EQ(lines.rfind("C ", 0), 0u) << lines.substr(0, 200);
    EXPECT_FALSE(has(lines, "Pw0Alpha!"));
    struct stat info { };
    ASSERT_EQ(::stat(trace.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link put in its place, a FIFO or a missing folder: a clear error at once.
    const std::filesystem::path target = drive.home() / "target.txt";
    std::ofstream(target) << "not to be touched\n";
    std::filesystem::create_symlink(target, drive.home() / "link.txt");
    ASSERT_EQ(::mkfifo((drive.home() / "fifo").c_str(), 0600), 0);
    for (const std::string name : { "link.txt", "fifo", "missing/trace.txt" }) {
        SCOPED_TRACE(name);
        const ProgramResult refused
            = drive.kxraWith({ { "KXRA_TRACE", (drive.home() / name).string() } }, { "status" });
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(has(refused.err, "KXRA_TRACE")) << refused.err;
        EXPECT_FALSE(refused.timedOut);
    }
    EXPECT_EQ(readText(target), "not to be touched\n");
}

TEST(KxraCommands, ThePageAccessSettingReachesADriveWithAnotherCode)
{
    VirtualBusDrive drive(
        { "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--access-code", "ZZ9" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    EXPECT_NE(drive.kxra({ "status" }).exitCode, 0) << "the built-in code does not open this drive's pages";
    std::filesystem::create_directories(drive.settingsFile().parent_path());
    std::ofstream(drive.settingsFile()) << "[pageaccess]\ncode=ZZ9\n";
    const ProgramResult status = drive.kxra({ "status" });
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(has(status.out, "password registered: yes")) << status.out;
}

TEST(KxraCommands, JapaneseForKxrasOwnMessagesAndHintsCountedInCharacters)
{
    VirtualBusDrive drive({ "--no-admin-key" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult refused = drive.kxra({ "--lang", "ja", "unlock" });
    EXPECT_EQ(refused.exitCode, 7);
    EXPECT_TRUE(has(refused.err, "このドライブにはパスワードが登録されていません")) << refused.err;

    const ProgramResult tooLong = drive.kxra({ "--lang", "ja", "--password-stdin", "register" },
        "Pw0Alpha!\nPw0Alpha!\n" + std::string(27, 'x') + "\n");
    EXPECT_EQ(tooLong.exitCode, 6);
    EXPECT_TRUE(has(tooLong.err, "26文字を超えています")) << tooLong.err;
    // Nine Japanese characters are 27 bytes and well within the 26 characters of a hint.
    const std::string hint = "青い扉の向こう側に";
    const ProgramResult registered = drive.kxra(
        { "--lang", "ja", "--password-stdin", "register" }, "Pw0Alpha!\nPw0Alpha!\n" + hint + "\n");
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    std::string hintHex;
    for (const unsigned char c : hint) {
        static constexpr char digits[] = "0123456789abcdef";
        hintHex += digits[c >> 4];
        hintHex += digits[c & 15];
    }
    const std::string page1 = drive.vdrive("inspect", { "--page", "1" }).out;
    EXPECT_EQ(page1.substr(193 * 2, hintHex.size() + 2), hintHex + "00") << "stored whole in bytes 193..";
}

TEST(KxraCommands, TheStoredHintAtTheUnlockPromptAndInStatus)
{
    VirtualBusDrive drive(
        { "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--hint", "blue door" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult status = drive.kxra({ "status" });
    EXPECT_TRUE(has(status.out, "hint: blue door")) << status.out;
    EXPECT_TRUE(has(drive.kxra({ "status", "--json" }).out, "\"hint\":\"blue door\""));
    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, "Pw0Alpha!\n");
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "Hint: blue door")) << unlocked.err;

    // A hint is the drive's text: an escape sequence in it never reaches the terminal.
    VirtualBusDrive tricky(
        { "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--hint", "\x1b]0;x\x07" });
    ASSERT_EQ(tricky.plug().exitCode, 0);
    const ProgramResult shown = tricky.kxra({ "status" });
    EXPECT_TRUE(has(shown.out, "hint: ?]0;x?")) << shown.out;
    EXPECT_FALSE(has(shown.out, "\x1b"));
}

TEST(KxraCommands, TheHidRouteShowsTheSerial)
{
    VirtualBusDrive drive(
        { "--serial", "HID12345", "--initial-password", "Pw0Alpha!", "--first-use", "normal" });
    ASSERT_EQ(drive.plug({ "--hid" }).exitCode, 0);
    const ProgramResult status = drive.kxra({ "status", "--json" });
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(has(status.out, "\"route\":\"hid\"")) << status.out;
    EXPECT_TRUE(has(status.out, "\"serial\":\"HID12345")) << status.out;
}

TEST(KxraVdriveCommands, InspectFaultsAndUnplugAsAScriptUsesThem)
{
    VirtualBusDrive drive(
        { "--initial-password", "Pw0Alpha!", "--first-use", "normal", "--fail-limit", "4" });
    const ProgramResult inspected = drive.vdrive("inspect");
    ASSERT_EQ(inspected.exitCode, 0) << inspected.err;
    EXPECT_TRUE(has(inspected.out, "page 1: password registered")) << inspected.out;
    EXPECT_TRUE(has(inspected.out, "plugged: no")) << inspected.out;
    const ProgramResult page3 = drive.vdrive("inspect", { "--page", "3" });
    EXPECT_EQ(firstLine(page3.out).size(), 1024u);
    EXPECT_EQ(firstLine(page3.out).substr(0, 2), "04") << "the failure limit in byte 0";

    ASSERT_EQ(drive.plug().exitCode, 0);
    // Unplugged at the drive's next command: kxra gives up with an error, never hangs.
    ASSERT_EQ(drive.vdrive("fault", { "--unplug", "1" }).exitCode, 0);
    const ProgramResult gone = drive.kxra({ "status" });
    EXPECT_FALSE(gone.timedOut);
    EXPECT_NE(gone.exitCode, 0);
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult back = drive.kxra({ "status" });
    EXPECT_EQ(back.exitCode, 0) << back.err;

    ASSERT_EQ(drive.unplug().exitCode, 0);
    EXPECT_EQ(drive.kxra({ "status" }).exitCode, 3);
}

} // namespace
} // namespace kxra::test
