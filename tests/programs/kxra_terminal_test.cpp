// kxra at a terminal: what the person types for a password never shows on the screen,
// also when --password-stdin is given and standard input is that terminal.

#include "programs/virtual_bus_drive.h"
#include "support/terminal_run.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
};

class KxraAtATerminal : public testing::TestWithParam<Case> { };

TEST_P(KxraAtATerminal, ThePasswordIsNotEchoed)
{
    VirtualBusDrive drive({ "--initial-password", "Pw0Alpha!", "--first-use", "normal" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = GetParam().args;
    run.env = drive.environment();
    run.timeout = std::chrono::seconds(60);
    const ProgramResult unlocked = runOnTerminal(run, { { "Password: ", "Pw0Alpha!\n" } });
    EXPECT_FALSE(unlocked.timedOut);
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.out;
    EXPECT_EQ(unlocked.out.find("Pw0Alpha!"), std::string::npos) << unlocked.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, KxraAtATerminal,
    testing::Values(Case { "Typed", { "unlock" } },
        Case { "PasswordStdinFromTheTerminal", { "--password-stdin", "unlock" } }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
