// kxra run in-process against a virtual drive, with its standard streams captured.

#include "cli/exit_codes.h"
#include "cli/kxra.h"
#include "drive/sdm_private_area.h"
#include "strings/language.h"
#include "support_drive/virtual_drive_fixture.h"
#include "vdrive/vdrive_cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace kxra::cli {
namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

class KxraTest : public ::testing::Test {
protected:
    explicit KxraTest(vdrive::CreateOptions options = defaultOptions())
        : m_drive(std::move(options))
    {
        strings::setLanguageOverride(strings::Language::English);
        m_drive.services().host.m_privileged = true; // the pass-through route
    }
    ~KxraTest() override { strings::setLanguageOverride(std::nullopt); }

    static vdrive::CreateOptions defaultOptions()
    {
        vdrive::CreateOptions options;
        options.failLimit = 3;
        options.pinBase = 0x5A5A;
        options.recoveryAllowed = true;
        options.idName = "CAROL";
        return options;
    }

    Outcome kxra(std::vector<std::string> args, const std::string& input = {})
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        KxraEnvironment environment { m_drive.platform(), nullptr, 2000 };
        const int code = runKxra(args, in, out, err, environment);
        return { code, out.str(), err.str() };
    }
    Outcome kxraStdin(std::vector<std::string> args, const std::string& input)
    {
        args.insert(args.begin(), "--password-stdin");
        return kxra(std::move(args), input);
    }
    std::string statusJson()
    {
        const Outcome r = kxra({ "status", "--json" });
        EXPECT_EQ(r.code, ExitOk) << r.err;
        return r.out;
    }
    static bool has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
    void registerPassword(const std::string& password)
    {
        const Outcome r = kxraStdin({ "register" }, password + "\n" + password + "\nthe hint\n");
        ASSERT_EQ(r.code, ExitOk) << r.err;
    }

    test::VirtualDriveFixture m_drive;
};

TEST_F(KxraTest, StatusReportsTheDriveAndItsPasswordState)
{
    const std::string json = statusJson();
    for (const char* part :
        { "\"model\":\"QVX7-PKDL\"", "\"serial\":\"KXTEST0000000001\"", "\"route\":\"scsi\"",
            "\"passwordRegistered\":false", "\"firstUse\":\"registration-demanded\"", "\"locked\":false",
            "\"failureCount\":0", "\"failureLimit\":3", "\"layout\":\"register\"", "\"open\":false" })
        EXPECT_TRUE(has(json, part)) << part << " in " << json;
    const Outcome text = kxra({ "status" });
    EXPECT_EQ(text.code, ExitOk);
    EXPECT_TRUE(has(text.out, "password registered: no"));
}

TEST_F(KxraTest, RegisterUnlockAndLockKeepTheFilesOfTheUnit)
{
    const Outcome registered = kxraStdin({ "register" }, "Secret12\nSecret12\nthe hint\n");
    ASSERT_EQ(registered.code, ExitOk) << registered.err;
    EXPECT_TRUE(has(registered.err, "The Password has been registered."));
    const std::string mountPoint = registered.out.substr(0, registered.out.find('\n'));
    ASSERT_TRUE(std::filesystem::is_directory(mountPoint)) << registered.out;
    std::ofstream(std::filesystem::path(mountPoint) / "note.txt") << "kept\n";

    const Outcome locked = kxra({ "lock" });
    EXPECT_EQ(locked.code, ExitOk) << locked.err;
    EXPECT_TRUE(locked.out.empty());
    EXPECT_TRUE(has(statusJson(), "\"open\":false"));

    const Outcome unlocked = kxraStdin({ "unlock" }, "Secret12\n");
    ASSERT_EQ(unlocked.code, ExitOk) << unlocked.err;
    EXPECT_EQ(unlocked.out, mountPoint + "\n");
    std::ifstream note(std::filesystem::path(mountPoint) / "note.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "kept\n");
    EXPECT_TRUE(has(statusJson(), "\"passwordRegistered\":true"));
    // Nothing of the password on either stream.
    EXPECT_FALSE(has(unlocked.out + unlocked.err + registered.out + registered.err, "Secret12"));
}

// A format cut after the unit's reset and before its file system: the unit opens with
// no file system on it. The unlock says to run the format again and leaves the unit
// closed; while a killed format left it open, status names the format as the next step.
TEST_F(KxraTest, AUnitWithoutAFileSystemAsksForTheFormatAgain)
{
    registerPassword("Secret12");
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    {
        std::fstream image(m_drive.paths().image(0), std::ios::in | std::ios::out | std::ios::binary);
        image.seekp(32 * 512); // the partition's boot sector
        const std::string zero(512, '\0');
        image.write(zero.data(), static_cast<std::streamsize>(zero.size()));
    }
    const Outcome unlocked = kxraStdin({ "unlock" }, "Secret12\n");
    EXPECT_EQ(unlocked.code, ExitWrongState) << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "holds no file system")) << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "run `kxra user-format` again")) << unlocked.err;
    EXPECT_FALSE(has(unlocked.err, "previous password")) << unlocked.err;
    EXPECT_TRUE(has(statusJson(), "\"open\":false"));

    std::array<std::uint8_t, 16> password {};
    std::copy_n("Secret12", 8, password.begin());
    ASSERT_EQ(drive::SDM_OpenPrivate(m_drive.context(), m_drive.manageUnit(), password), 0);
    EXPECT_TRUE(has(statusJson(), "\"nextStep\":\"user-format\""));
    EXPECT_TRUE(has(kxra({ "status" }).out, "next step: user-format"));
}

// The unit's AUTORUN.INF is judged once right after the unit opened, as the dialog does.
TEST_F(KxraTest, UnlockRemovesAnAutorunInfWithLinesNotAllowed)
{
    const Outcome registered = kxraStdin({ "register" }, "Secret12\nSecret12\nthe hint\n");
    ASSERT_EQ(registered.code, ExitOk) << registered.err;
    const std::filesystem::path root = registered.out.substr(0, registered.out.find('\n'));
    std::ofstream(root / "AUTORUN.INF") << "[autorun]\r\nopen=evil.exe\r\n";
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);

    const Outcome unlocked = kxraStdin({ "unlock" }, "Secret12\n");
    ASSERT_EQ(unlocked.code, ExitOk) << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "AUTORUN.INF removed from the user unit (1 line(s) not allowed)"))
        << unlocked.err;
    EXPECT_TRUE(has(unlocked.err, "open=evil.exe")) << "the notice shows what it said";
    EXPECT_FALSE(std::filesystem::exists(root / "AUTORUN.INF"));
}

TEST_F(KxraTest, WrongPasswordsCountAndLockThenTheLockRefusesWithoutAsking)
{
    registerPassword("Secret12");
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const Outcome r = kxraStdin({ "unlock" }, "Wrong999\n");
        EXPECT_EQ(r.code, ExitWrongSecret) << attempt << r.err;
        EXPECT_TRUE(has(statusJson(), "\"failureCount\":" + std::to_string(attempt)));
    }
    const Outcome fourth = kxraStdin({ "unlock" }, "Wrong999\n");
    EXPECT_EQ(fourth.code, ExitLocked) << fourth.err;
    EXPECT_TRUE(has(statusJson(), "\"locked\":true"));
    // Locked: refused before any password is read, even the right one is not taken.
    const Outcome next = kxraStdin({ "unlock" }, "");
    EXPECT_EQ(next.code, ExitLocked) << next.err;
    EXPECT_TRUE(has(next.err, "pin-unlock"));
    EXPECT_TRUE(has(statusJson(), "\"failureCount\":4"));

    // The administrator's Pin-code for the UserID-code lifts the lock.
    const Outcome shown = kxra({ "pin-unlock", "--show-user-id" });
    ASSERT_EQ(shown.code, ExitOk) << shown.err;
    std::ostringstream pin, pinErr;
    ASSERT_EQ(vdrive::runVdriveCli({ "pin-code", m_drive.paths().dir.string(), "--user-id",
                                       shown.out.substr(0, shown.out.find('\n')) },
                  pin, pinErr),
        0);
    EXPECT_EQ(kxra({ "pin-unlock", "--pin", "1" }).code, ExitWrongSecret);
    EXPECT_EQ(kxra({ "pin-unlock", "--pin", "12x" }).code, ExitBadInput);
    const Outcome unlockedByPin = kxra({ "pin-unlock", "--pin", pin.str().substr(0, pin.str().find('\n')) });
    EXPECT_EQ(unlockedByPin.code, ExitOk) << unlockedByPin.err;
    EXPECT_TRUE(has(unlockedByPin.err, "Password failure count is reset."));
    EXPECT_TRUE(has(statusJson(), "\"failureCount\":0"));
    EXPECT_EQ(kxraStdin({ "unlock" }, "Secret12\n").code, ExitOk);
    EXPECT_EQ(kxra({ "pin-unlock", "--show-user-id" }).code, ExitWrongState) << "not locked any more";
}

TEST_F(KxraTest, ChangePasswordAsksCurrentNewConfirmationAndHint)
{
    registerPassword("Secret12");
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    const Outcome changed = kxraStdin({ "change-password" }, "Secret12\nNewPass34\nNewPass34\nnew hint\n");
    ASSERT_EQ(changed.code, ExitOk) << changed.err;
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    EXPECT_EQ(kxraStdin({ "unlock" }, "Secret12\n").code, ExitWrongSecret);
    EXPECT_EQ(kxraStdin({ "unlock" }, "NewPass34\n").code, ExitOk);
}

TEST_F(KxraTest, BadInputLeavesTheDriveAsItWas)
{
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        { "closed standard input", "" },
        { "input ends after the password", "Secret12\n" },
        { "a control character", std::string("Sec\x01ret12\nSec\x01ret12\nhint\n") },
        { "seventeen characters", "ABCDEFGHIJKLMNOPQ\nABCDEFGHIJKLMNOPQ\nhint\n" },
        { "a non-ASCII character", "Sécret12\nSécret12\nhint\n" },
    };
    for (const Case& c : cases) {
        const Outcome r = kxraStdin({ "register" }, c.input);
        EXPECT_EQ(r.code, ExitBadInput) << c.what << ": " << r.err;
        EXPECT_TRUE(has(r.err, "kxra: ")) << c.what;
    }
    EXPECT_TRUE(has(statusJson(), "\"passwordRegistered\":false"));
}

TEST_F(KxraTest, CommandsThatDoNotFitTheDriveAreRefused)
{
    const Outcome unlock = kxraStdin({ "unlock" }, "Secret12\n");
    EXPECT_EQ(unlock.code, ExitWrongState);
    EXPECT_TRUE(has(unlock.err, "kxra register"));
    registerPassword("Secret12");
    EXPECT_EQ(kxraStdin({ "register" }, "Other123\nOther123\nh\n").code, ExitWrongState);
    EXPECT_EQ(kxra({ "pin-unlock", "--show-user-id" }).code, ExitWrongState);
}

TEST_F(KxraTest, TheRecoveryFileCarriesThePasswordToTheAdministrator)
{
    registerPassword("Secret12");
    const auto file = m_drive.paths().dir.parent_path() / "carol.pwd";
    const Outcome r = kxra({ "recovery-file", file.string() });
    ASSERT_EQ(r.code, ExitOk) << r.err;
    EXPECT_TRUE(has(r.err, "The Password-Recovery file is saved."));
    std::ostringstream out, err;
    ASSERT_EQ(
        vdrive::runVdriveCli({ "read-recovery", file.string(), m_drive.paths().dir.string() }, out, err), 0)
        << err.str();
    EXPECT_TRUE(has(out.str(), "Secret12")) << out.str();
    // An existing file is replaced only when the person says yes (no terminal: no).
    EXPECT_EQ(kxra({ "recovery-file", file.string() }).code, ExitCancelled);
    EXPECT_EQ(kxra({ "--yes", "recovery-file", file.string() }).code, ExitOk);
}

TEST_F(KxraTest, WithoutTheDriveNothingRuns)
{
    ASSERT_TRUE(m_drive.unplug());
    const Outcome r = kxraStdin({ "unlock" }, "Secret12\n");
    EXPECT_EQ(r.code, ExitNoDrive);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(KxraTest, TheCommandLineIsCheckedBeforeTheDrive)
{
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        { {}, ExitUsage },
        { { "frobnicate" }, ExitUsage },
        { { "unlock", "--password", "Secret12" }, ExitUsage },
        { { "unlock", "--password=Secret12" }, ExitUsage },
        { { "status", "--pin", "5" }, ExitUsage },
        { { "recovery-file" }, ExitUsage },
        { { "pin-unlock", "--show-user-id", "--pin", "5" }, ExitUsage },
        { { "--help" }, ExitOk },
    };
    for (const Case& c : cases) {
        const Outcome r = kxra(c.args);
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_FALSE(has(r.err, "Secret12"));
    }
    EXPECT_TRUE(has(kxra({ "help" }).out, "Exit codes"));
}

// A terminal whose typist pulls the drive out before typing the password.
class UnpluggingTerminal : public platform::Terminal {
public:
    UnpluggingTerminal(test::VirtualDriveFixture& drive, std::string typed)
        : m_drive(drive)
        , m_typed(std::move(typed))
    {
    }
    void write(const std::string&) override { }
    bool setEcho(bool) override { return true; }
    int readChar() override
    {
        if (m_next == 0)
            m_drive.unplug();
        return m_next < m_typed.size() ? static_cast<unsigned char>(m_typed[m_next++]) : -1;
    }

private:
    test::VirtualDriveFixture& m_drive;
    std::string m_typed;
    std::size_t m_next = 0;
};

TEST_F(KxraTest, ADriveUnpluggedBetweenAdmissionAndUnlockIsLeftAsItWas)
{
    registerPassword("Secret12");
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    UnpluggingTerminal terminal(m_drive, "Wrong999\n");
    std::istringstream in;
    std::ostringstream out, err;
    KxraEnvironment environment { m_drive.platform(), &terminal, 2000 };
    const int code = runKxra({ "unlock" }, in, out, err, environment);
    EXPECT_NE(code, ExitOk);
    EXPECT_NE(code, ExitWrongSecret);
    EXPECT_FALSE(err.str().empty());
    EXPECT_TRUE(out.str().empty());
    ASSERT_TRUE(m_drive.plug());
    const std::string json = statusJson();
    EXPECT_TRUE(has(json, "\"failureCount\":0")) << json;
    EXPECT_TRUE(has(json, "\"open\":false")) << json;
}

// A terminal that cannot switch its echo off: every character would show.
class EchoingTerminal : public platform::Terminal {
public:
    explicit EchoingTerminal(std::string typed)
        : m_typed(std::move(typed))
    {
    }
    void write(const std::string&) override { }
    bool setEcho(bool on) override { return on; }
    int readChar() override
    {
        ++charsRead;
        return m_next < m_typed.size() ? static_cast<unsigned char>(m_typed[m_next++]) : -1;
    }
    int charsRead = 0;

private:
    std::string m_typed;
    std::size_t m_next = 0;
};

TEST_F(KxraTest, APasswordIsNotReadWhereTheTerminalKeepsEchoing)
{
    registerPassword("Secret12");
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    EchoingTerminal terminal("Secret12\n");
    std::istringstream in;
    std::ostringstream out, err;
    KxraEnvironment environment { m_drive.platform(), &terminal, 2000 };
    EXPECT_EQ(runKxra({ "unlock" }, in, out, err, environment), ExitEchoNotOff);
    EXPECT_EQ(terminal.charsRead, 0);
    EXPECT_TRUE(has(err.str(), "cannot switch off echo")) << err.str();
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(has(statusJson(), "\"open\":false"));
}

class KxraFirstUseTest : public KxraTest {
protected:
    KxraFirstUseTest()
        : KxraTest([] {
            auto options = defaultOptions();
            options.initialPassword = "Initial1";
            options.firstUseChange = true;
            return options;
        }())
    {
    }
};

TEST_F(KxraFirstUseTest, UnlockChangesTheInitialPasswordFirst)
{
    EXPECT_TRUE(has(statusJson(), "\"layout\":\"change\""));
    const Outcome r = kxraStdin({ "unlock" }, "Initial1\nMine5678\nMine5678\nmy hint\n");
    ASSERT_EQ(r.code, ExitOk) << r.err;
    EXPECT_FALSE(r.out.empty());
    ASSERT_EQ(kxra({ "lock" }).code, ExitOk);
    EXPECT_EQ(kxraStdin({ "unlock" }, "Mine5678\n").code, ExitOk);
}

} // namespace
} // namespace kxra::cli
