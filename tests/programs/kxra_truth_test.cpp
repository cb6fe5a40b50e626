// What the built kxra tells where the world around it is odd: files that are not what
// they seem, folders that cannot be written, a full disk, an output nobody reads,
// input the drive cannot show, and the next steps it names.

#include "programs/drive_pages.h"
#include "programs/namespace_run.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Pw0Alpha!";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string passwordLine()
{
    return std::string(kPassword) + "\n";
}

// kxra under /bin/sh with its standard output redirected as given (">/dev/full", ">&-").
ProgramResult kxraRedirected(
    VirtualBusDrive& drive, const std::string& redirect, const std::vector<std::string>& args)
{
    ProgramRun run;
    run.program = "/bin/sh";
    run.args = { "-c", "exec \"$0\" \"$@\" " + redirect, builtProgram("kxra").string() };
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = drive.environment();
    return runProgram(run);
}

class KxraTruth : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(drive.plug().exitCode, 0); }
    VirtualBusDrive drive { { "--initial-password", kPassword, "--first-use", "normal", "--recovery-allowed",
        "--pin-base", "4660", "--fail-limit", "3", "--hint", "the hint", "--user-sectors", "4096",
        "--manage-sectors", "2048" } };
};

TEST_F(KxraTruth, AResultThatCannotBeWrittenIsAFailure)
{
    struct Case {
        const char* redirect;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { ">/dev/full", { "status" } },
        { ">/dev/full", { "status", "--json" } },
        { ">&-", { "status" } },
        { ">/dev/full", { "pin-unlock", "--show-user-id" } },
        { ">/dev/full", { "autologin", "list" } },
        { ">/dev/full", { "help" } },
    };
    // pin-unlock --show-user-id needs a locked drive.
    for (int i = 0; i < 4; ++i)
        drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
    for (const Case& c : cases) {
        const ProgramResult run = kxraRedirected(drive, c.redirect, c.args);
        EXPECT_NE(run.exitCode, 0) << c.redirect << " " << c.args.front() << "\n" << run.err;
        EXPECT_TRUE(has(run.err, "standard output cannot be written")) << run.err;
    }
    // A closed standard output is not handed to a file opened later: the lock files stay clean.
    for (const auto& entry : std::filesystem::directory_iterator(drive.bus().parent_path() / "runtime")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(has(text, "model:")) << entry.path();
    }
}

TEST_F(KxraTruth, TheRecoveryFileGoesOnlyToANewNameOrARegularFile)
{
    const auto folder = drive.bus().parent_path();
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = folder / "link";
    std::filesystem::create_symlink("/dev/null", link);
    for (const std::filesystem::path& refused : { std::filesystem::path("/dev/full"), fifo, link, folder }) {
        const ProgramResult run = drive.kxra({ "--yes", "recovery-file", refused.string() });
        EXPECT_EQ(run.exitCode, 2) << refused << "\n" << run.err;
        EXPECT_TRUE(has(run.err, "written to a new name or over a regular file only")) << run.err;
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo) << "left as it was";
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    const auto fresh = folder / "drive.pwd";
    ASSERT_EQ(drive.kxra({ "recovery-file", fresh.string() }).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(fresh), 3072u);
    EXPECT_EQ(drive.kxra({ "--yes", "recovery-file", fresh.string() }).exitCode, 0)
        << "a regular file is replaced";
}

TEST_F(KxraTruth, ASettingsFileThatIsNoFileNeverHangsACommand)
{
    const auto settings = drive.settingsFile();
    std::filesystem::create_directories(settings.parent_path());
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* told;
    };
    const Case cases[] = {
        { "fifo", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, "a FIFO" },
        { "device", [&] { std::filesystem::create_symlink("/dev/zero", settings); }, "a character device" },
        { "huge",
            [&] {
                std::ofstream(settings) << "[autorun]\n";
                std::filesystem::resize_file(settings, 64 << 20);
            },
            "larger than" },
    };
    for (const Case& c : cases) {
        std::filesystem::remove(settings);
        c.make();
        ProgramRun run;
        run.program = builtProgram("kxra");
        run.args = { "status" };
        run.env = drive.environment();
        run.timeout = std::chrono::seconds(30);
        const ProgramResult status = runProgram(run);
        ASSERT_FALSE(status.timedOut) << c.name;
        EXPECT_EQ(status.exitCode, 0) << c.name << "\n" << status.err;
        EXPECT_TRUE(has(status.err, c.told)) << c.name << "\n" << status.err;
    }
    std::filesystem::remove(settings);
}

TEST_F(KxraTruth, ATraceThatOthersCanReadIsMadePrivate)
{
    const auto trace = drive.bus().parent_path() / "trace";
    std::ofstream(trace) << "";
    ASSERT_EQ(::chmod(trace.c_str(), 0644), 0);
    const ProgramResult status = drive.kxraWith({ { "KXRA_TRACE", trace.string() } }, { "status" });
    ASSERT_EQ(status.exitCode, 0) << status.err;
    struct stat st { };
    ASSERT_EQ(::stat(trace.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 0) << "the trace was written";
}

TEST_F(KxraTruth, AVolumeFolderThatIsALinkIsRefused)
{
    const auto outside = drive.bus().parent_path() / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::remove_all(drive.drive() / "volume");
    std::filesystem::create_directory_symlink(outside, drive.drive() / "volume");
    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, passwordLine());
    EXPECT_NE(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "is a symbolic link")) << unlocked.err;
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing of the unit left the drive folder";
    EXPECT_FALSE(userAreaOpen(drive));
}

TEST_F(KxraTruth, ALockFolderThatCannotBeWrittenIsNamed)
{
    if (const auto reason = namespacesUnavailable())
        GTEST_SKIP() << *reason;
    const std::string runtime = shellQuoted((drive.bus().parent_path() / "runtime").string());
    const ProgramResult status = kxraInNamespace(drive,
        "mount --bind " + runtime + " " + runtime + " && mount -o remount,bind,ro " + runtime, { "status" });
    EXPECT_EQ(status.exitCode, 1) << status.err;
    EXPECT_TRUE(has(status.err, "Read-only file system")) << status.err;
    EXPECT_TRUE(has(status.err, (drive.bus().parent_path() / "runtime").string())) << status.err;
    EXPECT_FALSE(has(status.err, "another program is working with the drive")) << status.err;
}

TEST_F(KxraTruth, AFullDiskUnderTheDriveIsToldAsAFullDisk)
{
    if (const auto reason = namespacesUnavailable())
        GTEST_SKIP() << *reason;
    ASSERT_EQ(drive.kxra({ "--password-stdin", "unlock" }, passwordLine()).exitCode, 0);
    std::ofstream(drive.drive() / "volume" / "file.txt") << std::string(64 << 10, 'x');
    // The drive folder on a small disk of its own, filled to the last block.
    const std::string folder = shellQuoted(drive.drive().string());
    const std::string copy = shellQuoted((drive.bus().parent_path() / "drive-copy").string());
    const std::string fullDisk = "cp -a --sparse=always " + folder + " " + copy
        + " && mount -t tmpfs -o size=8m tmpfs " + folder + " && cp -a --sparse=always " + copy + "/. "
        + folder + " && (dd if=/dev/zero of=" + folder + "/filler bs=4k >/dev/null 2>&1; true)";
    const ProgramResult locked = kxraInNamespace(drive, fullDisk, { "lock" });
    EXPECT_EQ(locked.exitCode, 1) << locked.err;
    EXPECT_TRUE(has(locked.err, "No space left on device")) << locked.err;
    EXPECT_TRUE(has(locked.err, "is full")) << locked.err;
    EXPECT_FALSE(has(locked.err, "close the programs")) << locked.err;

    const ProgramResult changed = kxraInNamespace(drive, fullDisk, { "--password-stdin", "change-password" },
        passwordLine() + "Pw1Beta!!\nPw1Beta!!\nnew hint\n");
    EXPECT_NE(changed.exitCode, 0) << changed.err;
    EXPECT_TRUE(has(changed.err, "No space left on device")) << changed.err;
    EXPECT_FALSE(has(changed.err, "interrupted")) << changed.err;
}

TEST_F(KxraTruth, HintsTheDriveCannotShowAreRefusedAndStatusStaysJson)
{
    ASSERT_EQ(drive.kxra({ "--password-stdin", "unlock" }, passwordLine()).exitCode, 0);
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    const std::string change = passwordLine() + "Pw1Beta!!\nPw1Beta!!\n";
    struct Case {
        const char* name;
        std::string hint;
    };
    const Case refused[] = {
        { "latin-1 byte", "caf\xe9" },
        { "cut sequence", "ab\xe3\x81" },
        { "overlong slash", "a\xc0\xaf" },
        { "surrogate", "\xed\xa0\x80" },
        { "C1 control",
            "a\xc2\x9b"
            "31m" },
        { "escape", "a\x1b[31m" },
    };
    const std::string verifier = readDrivePages(drive).verifier();
    for (const Case& c : refused) {
        const ProgramResult run
            = drive.kxra({ "--password-stdin", "change-password" }, change + c.hint + "\n");
        EXPECT_EQ(run.exitCode, 6) << c.name << "\n" << run.err;
    }
    EXPECT_EQ(readDrivePages(drive).verifier(), verifier) << "nothing was changed";
    const ProgramResult accepted = drive.kxra({ "--password-stdin", "change-password" }, change + "ヒント\n");
    ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);

    // Whatever bytes a drive carries (another tool wrote them), the JSON is valid.
    ASSERT_TRUE(patchDrivePage(drive, 1, 193, "e9ff1b22c0"));
    const ProgramResult json = drive.kxra({ "status", "--json" });
    ASSERT_EQ(json.exitCode, 0) << json.err;
    ProgramRun check;
    check.program = "/usr/bin/python3";
    check.args = { "-c", "import json,sys; d=json.load(sys.stdin); print(repr(d['hint']))" };
    check.input = json.out;
    const ProgramResult parsed = runProgram(check);
    EXPECT_EQ(parsed.exitCode, 0) << json.out << "\n" << parsed.err;
    EXPECT_TRUE(has(parsed.out, "\\x1b\"")) << parsed.out;
}

TEST_F(KxraTruth, NextStepsThatExist)
{
    // Open: the status says so.
    ASSERT_EQ(drive.kxra({ "--password-stdin", "unlock" }, passwordLine()).exitCode, 0);
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "next step: lock (the user unit is open)"));
    EXPECT_TRUE(has(drive.kxra({ "status", "--json" }).out, "\"nextStep\":\"lock\""));
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_TRUE(has(drive.kxra({ "status" }).out, "next step: unlock"));

    // Locked: pin-unlock where a pin base is set, else the administrator.
    for (const bool pinBase : { true, false }) {
        SCOPED_TRACE(pinBase ? "pin base" : "no pin base");
        VirtualBusDrive locked(pinBase ? std::vector<std::string> { "--initial-password", kPassword,
                                   "--first-use", "normal", "--fail-limit", "1", "--pin-base", "4660" }
                                       : std::vector<std::string> { "--initial-password", kPassword,
                                           "--first-use", "normal", "--fail-limit", "1" });
        ASSERT_EQ(locked.plug().exitCode, 0);
        locked.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
        const ProgramResult lockedNow = locked.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
        EXPECT_EQ(lockedNow.exitCode, 5) << lockedNow.err;
        EXPECT_EQ(has(lockedNow.err, "kxra pin-unlock"), pinBase) << lockedNow.err;
        EXPECT_EQ(has(lockedNow.err, "administrator to unlock it"), !pinBase) << lockedNow.err;
        const ProgramResult change = locked.kxra({ "--password-stdin", "change-password" }, "x\ny\ny\n");
        EXPECT_EQ(change.exitCode, 5) << change.err;
        EXPECT_EQ(has(change.err, "kxra pin-unlock"), pinBase) << change.err;
    }

    // The hint one way: "-" when there is none.
    VirtualBusDrive noHint({ "--initial-password", kPassword, "--first-use", "normal" });
    ASSERT_EQ(noHint.plug().exitCode, 0);
    EXPECT_TRUE(has(noHint.kxra({ "status" }).out, "hint: -\n"));
    EXPECT_TRUE(has(noHint.kxra({ "status", "--json" }).out, "\"hint\":null"));
}

TEST(KxraReadme, UsageAndExitCodesAreTheOnesHelpGives)
{
    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = { "--help" };
    const ProgramResult help = runProgram(run);
    ASSERT_EQ(help.exitCode, 0);
    std::ifstream in(std::string(KXRA_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every global option of the usage line.
    const std::string usage = help.out.substr(0, help.out.find('\n'));
    for (const char* option : { "--password-stdin", "--yes", "--no-wait", "--lang en|ja" }) {
        EXPECT_TRUE(has(usage, option)) << usage;
        EXPECT_TRUE(
            has(readme, std::string("kxra [--password-stdin] [--yes] [--no-wait] [--lang en|ja] COMMAND")))
            << "the README's usage line lacks " << option;
    }
    // The exit codes --help adds to the first eight, as the README words them (line
    // breaks aside).
    std::string flat;
    for (const char c : readme)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !flat.empty() && flat.back() == ' '))
            flat += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    for (const char* code :
        { "9 the terminal cannot switch off echo", "10 another program is working with the drive",
            "11 the new password", "12 the drive stopped answering" }) {
        const std::string number = std::string(code).substr(0, std::string(code).find(' '));
        EXPECT_TRUE(has(help.out, "\n  " + number + " ")) << code;
        EXPECT_TRUE(has(flat, code)) << "the README lacks exit code " << code;
    }
}

} // namespace
} // namespace kxra::test
