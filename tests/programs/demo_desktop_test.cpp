// The demo's desktop part, run as the README's demo runs it: without a display it says
// how to see the window; with one it opens the real password dialog on a fresh virtual
// drive and names the password, which typed into the dialog unlocks the drive; removing
// the drive then ends the program's watch and the demo.

#include "programs/accessible_display.h"
#include "support/background_program.h"
#include "support/private_bus.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace kxra::test {
namespace {

using namespace std::chrono_literals;

ProgramRun demoRun(std::map<std::string, std::optional<std::string>> env)
{
    ProgramRun run;
    run.program = "/bin/bash";
    run.args = { std::string(KXRA_SOURCE_DIR) + "/scripts/demo-desktop", KXRA_BINARY_DIR };
    run.env = std::move(env);
    return run;
}

TEST(DemoDesktop, WithoutADisplaySaysHowToSeeTheWindow)
{
    const ProgramResult run
        = runProgram(demoRun({ { "DISPLAY", std::nullopt }, { "WAYLAND_DISPLAY", std::nullopt } }));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("No display here"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("To see it: run scripts/demo in a terminal of your desktop"), std::string::npos);
}

TEST(DemoDesktop, OpensTheDialogWhoseNamedPasswordUnlocksTheDrive)
{
    PrivateBus bus;
    TempDir runtime;
    std::string whyNot;
    const auto display = AccessibleDisplay::start(bus, runtime.path(), whyNot);
    if (!display)
        GTEST_SKIP() << "no X display with an accessibility bus on this machine: " << whyNot;
    auto env = display->environment();
    env["WAYLAND_DISPLAY"] = std::nullopt;
    BackgroundProgram demo(demoRun(env));
    std::string password;
    for (int i = 0; i < 300 && password.empty(); ++i) {
        const std::string out = demo.out();
        std::smatch said;
        if (std::regex_search(out, said, std::regex("Type the password  (\\S+)  into the window")))
            password = said[1].str();
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(password.empty()) << "the demo named no password: " << demo.out() << demo.err();
    const ProgramResult pressed
        = display->press("VADEVODO.exe", { "Please type Password.|password text#0=" + password + "|OK" });
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err << demo.out() << demo.err();

    EXPECT_EQ(demo.waitExit(60s), 0) << demo.out() << demo.err();
    EXPECT_NE(demo.out().find("Unlocked."), std::string::npos) << demo.out();
    EXPECT_NE(demo.out().find("user volume: /"), std::string::npos) << "no open unit shown: " << demo.out();
    EXPECT_NE(demo.out().find("The drive was removed and the monitor ended."), std::string::npos)
        << demo.out();
}

} // namespace
} // namespace kxra::test
