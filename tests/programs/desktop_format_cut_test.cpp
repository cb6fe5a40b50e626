// The desktop's User Format cut at a command index by an unplug, a lost reply or a
// failed command, pressed in the running VADEVODO.exe from outside (a sample of the
// format's commands by default, every one with KXRA_CUT_STRIDE=1). After every cut the
// program has ended (0 or -1, never hanging at a box), the drive, plugged in again,
// opens with the password its page 1 names or says to run the format again (never
// asking for a "previous password"), and a second format, from the desktop or from
// kxra in turn, finishes it: the administrator's state, a unit fsck.fat accepts, the
// initial password opens it.

#include "programs/accessible_display.h"
#include "programs/desktop_copy.h"
#include "programs/format_checks.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kInitial = "Init#2024";
constexpr const char* kOwn = "Own#56789";

struct CutCase {
    const char* name;
    const char* fault; // kxra-vdrive fault option
    int seed; // moves the sampled indexes apart between the kinds of cut
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every index with KXRA_CUT_STRIDE=1; by default every 40th from an offset that differs
// by kind, plus the risky ones (the last write of page 1, the area's password change).
constexpr int kDefaultStride = 40;

int cutStride()
{
    const char* text = std::getenv("KXRA_CUT_STRIDE");
    const int stride = text != nullptr ? std::atoi(text) : 0;
    return stride > 0 ? stride : kDefaultStride;
}

std::vector<std::string> formatSteps(bool yes)
{
    std::vector<std::string> steps { "Please type Password.|Option", "Option|User Format",
        std::string("User Format|password text#0=") + kInitial + "|User Format!" };
    if (yes) {
        steps.push_back("Do you start the User Format?|Yes");
        steps.push_back("answer:OK");
    } else {
        steps.push_back("Do you start the User Format?|No");
        steps.push_back("Please type Password.|Cancel");
    }
    return steps;
}

// The commands of a traced desktop run, and where page 1 is written and the area's
// password changed.
struct Trace {
    int commands = 0;
    std::set<int> risky;
};

Trace readTrace(const fs::path& file)
{
    Trace trace;
    std::ifstream in(file);
    int lastPage1 = 0, lastAreaPassword = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("C ", 0) != 0)
            continue;
        ++trace.commands;
        std::istringstream fields(line);
        std::string tag, route, cdb;
        fields >> tag >> route >> cdb;
        if (cdb.rfind("ff620001", 0) == 0) // save page 1
            lastPage1 = trace.commands;
        if (cdb.rfind("ffa6", 0) == 0) // change the area password
            lastAreaPassword = trace.commands;
    }
    for (int index : { lastPage1, lastAreaPassword })
        if (index > 0)
            trace.risky.insert(index);
    return trace;
}

class DesktopFormatCut : public ::testing::TestWithParam<CutCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_drive.plug().exitCode, 0);
        m_display
            = AccessibleDisplay::start(m_bus, m_drive.environment().at("XDG_RUNTIME_DIR").value(), m_whyNot);
        // The person's own password, so that page 1 tells which password it names.
        ASSERT_EQ(m_drive
                      .kxra({ "--password-stdin", "change-password" },
                          std::string(kInitial) + "\n" + kOwn + "\n" + kOwn + "\n")
                      .exitCode,
            0);
        ASSERT_EQ(m_drive.kxra({ "lock" }).exitCode, 0);
        m_ownPage1 = pageHex(m_drive, 1);
        ASSERT_EQ(m_drive.unplug().exitCode, 0);
        fs::copy(m_drive.drive(), m_template, fs::copy_options::recursive);
    }

    void restore()
    {
        m_drive.unplug();
        fs::remove_all(m_drive.drive());
        fs::copy(m_template, m_drive.drive(), fs::copy_options::recursive);
        ASSERT_EQ(m_drive.plug().exitCode, 0);
    }

    // One desktop run pressing the User Format; its trace when traced. cut: a fault is
    // armed, so the program may stop with its window open (nothing began), which shows as
    // no box for a long while; a format that runs shows its next box sooner.
    ProgramResult runDesktop(
        bool yes, const std::optional<fs::path>& trace, std::optional<int>& exitCode, bool cut = false)
    {
        auto env = m_display->environment();
        if (trace)
            env["KXRA_TRACE"] = trace->string();
        DesktopCopy desktop(m_drive, env);
        std::map<std::string, std::optional<std::string>> answering;
        if (cut) // the OK button reads "Formatting . . ." while the format runs
            answering = { { "ATSPI_ANSWER_QUIET", "45" }, { "ATSPI_BUSY_BUTTON", "Formatting . . ." } };
        ProgramResult pressed = m_display->press("VADEVODO.exe", formatSteps(yes), answering);
        if (pressed.exitCode == 0 && pressed.out.find("quiet: ") != std::string::npos) {
            // Stopped before the format began (the drive gone at the identity check, a
            // page not read): the window closes with Cancel, then the program.
            const ProgramResult closed = m_display->press(
                "VADEVODO.exe", { "User Format|Cancel", "gone:User Format", "Please type Password.|Cancel" });
            pressed.exitCode = closed.exitCode;
            pressed.out += closed.out;
            pressed.err += closed.err;
        }
        // The end itself decides: the AT-SPI view of a program busy formatting can look gone.
        exitCode = desktop.waitExit(120s);
        if (pressed.exitCode != 0) // what the program said tells why no window came
            pressed.err += "\nVADEVODO.exe (exit " + (exitCode ? std::to_string(*exitCode) : "none") + "):\n"
                + desktop.program().out() + desktop.program().err();
        return pressed;
    }

    // After a cut: the password page 1 names opens the drive, or the drive says the
    // format is to be run again. No previous password is ever asked for.
    void expectOpensWithThePasswordItsPagesName(const std::string& where)
    {
        const bool own = pageHex(m_drive, 1) == m_ownPage1;
        // What status tells first must be what the unlock finds.
        const ProgramResult status = m_drive.kxra({ "status" });
        const bool formatNamed = status.out.find("next step: user-format") != std::string::npos;
        const ProgramResult unlocked
            = m_drive.kxra({ "--password-stdin", "unlock" }, std::string(own ? kOwn : kInitial) + "\n");
        EXPECT_EQ(unlocked.err.find("revious password"), std::string::npos) << where << "\n" << unlocked.err;
        if (unlocked.exitCode == 7) {
            EXPECT_NE(unlocked.err.find("run `kxra user-format` again"), std::string::npos) << where << "\n"
                                                                                            << unlocked.err;
            return;
        }
        EXPECT_FALSE(formatNamed) << where << ": status named the format, the unlock opened\n" << status.out;
        EXPECT_EQ(unlocked.exitCode, 0)
            << where << ": page 1 names the " << (own ? "own" : "initial") << " password\n"
            << unlocked.err;
        m_drive.kxra({ "lock" });
    }

    PrivateBus m_bus;
    VirtualBusDrive m_drive { { "--initial-password", kInitial, "--first-use", "normal", "--fail-limit", "5",
        "--user-sectors", "4096", "--manage-sectors", "2048" } };
    fs::path m_template = m_drive.bus().parent_path() / "template";
    std::unique_ptr<AccessibleDisplay> m_display;
    std::string m_whyNot;
    std::string m_ownPage1;
};

TEST_P(DesktopFormatCut, LeavesADriveThatOpensAndThatASecondFormatFinishes)
{
    KXRA_REQUIRE_DISPLAY(m_display, m_whyNot);
    const CutCase& c = GetParam();
    const fs::path traceFile = m_drive.bus().parent_path() / "desktop.trace";

    // Where the format's commands lie in a run: after those of a run answered no.
    std::optional<int> exitCode;
    restore();
    ProgramResult pressed = runDesktop(false, traceFile, exitCode);
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    const int before = readTrace(traceFile).commands;
    fs::remove(traceFile);
    restore();
    pressed = runDesktop(true, traceFile, exitCode);
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    ASSERT_EQ(exitCode, 0) << pressed.out;
    const Trace whole = readTrace(traceFile);
    fs::remove(traceFile);
    ASSERT_GT(whole.commands, before);

    const int stride = cutStride();
    std::set<int> indexes;
    for (int index : whole.risky)
        if (index > before)
            indexes.insert(index);
    for (int index = before + 1 + (c.seed * 13) % stride; index <= whole.commands; index += stride)
        indexes.insert(index);
    std::cout << "[ cuts     ] " << c.name << ": " << indexes.size() << " of the format's "
              << whole.commands - before << " commands (" << before << " before it)\n";

    int run = 0;
    for (int index : indexes) {
        const std::string where = std::string(c.name) + " at command " + std::to_string(index);
        SCOPED_TRACE(where);
        restore();
        ASSERT_EQ(
            m_drive.vdrive("fault", { std::string("--") + c.fault, std::to_string(index) }).exitCode, 0);
        pressed = runDesktop(true, std::nullopt, exitCode, true);
        EXPECT_EQ(pressed.exitCode, 0) << "the program did not end after its boxes\n"
                                       << pressed.out << pressed.err;
        ASSERT_TRUE(exitCode == 0 || exitCode == 255) << where << ": exit " << exitCode.value_or(-1) << "\n"
                                                      << pressed.out << pressed.err;
        EXPECT_FALSE(fs::exists(m_drive.drive() / "faults")) << where << ": the cut never came";
        m_drive.vdrive("fault", { "--clear" });
        m_drive.plug(); // back after an unplug (a plugged drive stays as it is)

        expectOpensWithThePasswordItsPagesName(where);

        // The second format, from each program in turn.
        if (run++ % 2 == 0) {
            pressed = runDesktop(true, std::nullopt, exitCode);
            ASSERT_EQ(exitCode, 0) << where << ": the desktop's second format\n"
                                   << pressed.out << pressed.err;
        } else {
            const ProgramResult second
                = m_drive.kxra({ "--password-stdin", "--yes", "user-format" }, std::string(kInitial) + "\n");
            ASSERT_EQ(second.exitCode, 0) << where << ": kxra's second format\n" << second.err;
        }
        expectAdministratorsState(m_drive);
        expectFreshUserUnit(m_drive);
        expectOpensWith(m_drive, kInitial);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopFormatCut,
    ::testing::Values(
        CutCase { "unplug", "unplug", 0 }, CutCase { "fail", "fail", 1 }, CutCase { "drop", "drop", 2 }),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
