#include "programs/accessible_display.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kxra::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* kXvfb = "/usr/bin/Xvfb";
const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

void stop(std::unique_ptr<BackgroundProgram>& program)
{
    if (!program)
        return;
    program->signal(SIGTERM);
    program->waitExit(10s);
    program.reset(); // kills it if it is still running
}

} // namespace

bool runningUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

AccessibleDisplay::AccessibleDisplay(const PrivateBus& bus, fs::path runtimeDir)
    : m_bus(bus)
    , m_runtimeDir(std::move(runtimeDir))
{
}

AccessibleDisplay::~AccessibleDisplay()
{
    stop(m_launcher);
    stop(m_xserver);
}

std::unique_ptr<AccessibleDisplay> AccessibleDisplay::start(
    const PrivateBus& bus, const fs::path& runtimeDir, std::string& whyNot)
{
    std::unique_ptr<AccessibleDisplay> display(new AccessibleDisplay(bus, runtimeDir));
    if (!fs::exists(kXvfb)) {
        whyNot = std::string(kXvfb) + " is not installed";
        return nullptr;
    }
    // -displayfd: the server takes a free display itself and writes its number to stdout.
    display->m_xserver = std::make_unique<BackgroundProgram>(ProgramRun {
        kXvfb, { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24" }, {}, {}, {} });
    for (int i = 0; i < 200; ++i) {
        const std::string out = display->m_xserver->out();
        if (!out.empty() && out.back() == '\n') {
            display->m_display = ":" + out.substr(0, out.size() - 1);
            break;
        }
        if (display->m_xserver->waitExit(50ms))
            break;
    }
    if (display->m_display.empty()) {
        whyNot = "Xvfb did not start: " + display->m_xserver->err();
        return nullptr;
    }

    if (!fs::exists(kBusLauncher)) {
        whyNot = std::string(kBusLauncher) + " is not installed (at-spi2-core)";
        return nullptr;
    }
    display->m_launcher = std::make_unique<BackgroundProgram>(
        ProgramRun { kBusLauncher, { "--launch-immediately" }, display->sessionEnvironment(), {}, {} });
    for (int i = 0; i < 100; ++i) {
        if (bus.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress").exitCode == 0)
            return display;
        if (display->m_launcher->waitExit(100ms))
            break;
    }
    whyNot = "the accessibility bus did not start: " + display->m_launcher->err();
    return nullptr;
}

std::map<std::string, std::optional<std::string>> AccessibleDisplay::sessionEnvironment() const
{
    auto env = m_bus.environment();
    env["DISPLAY"] = m_display;
    env["XDG_RUNTIME_DIR"] = m_runtimeDir.string();
    // Found through the session bus, never a bus of the desktop the tests run in.
    env["AT_SPI_BUS_ADDRESS"] = std::nullopt;
    return env;
}

std::map<std::string, std::optional<std::string>> AccessibleDisplay::environment() const
{
    auto env = sessionEnvironment();
    env["QT_QPA_PLATFORM"] = "xcb";
    // Qt puts its widgets on the bus without asking the desktop whether a reader runs.
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return env;
}

ProgramResult AccessibleDisplay::press(const std::string& application, const std::vector<std::string>& steps,
    const std::map<std::string, std::optional<std::string>>& env) const
{
    ProgramRun run;
    // Debian's interpreter, where python3-pyatspi is installed (not a user's own python).
    run.program = "/usr/bin/python3";
    run.args = { std::string(KXRA_SOURCE_DIR) + "/tests/tools/atspi_press.py", application };
    run.args.insert(run.args.end(), steps.begin(), steps.end());
    run.env = sessionEnvironment();
    for (const auto& [name, value] : env)
        run.env[name] = value;
    run.timeout = 150s;
    return runProgram(run);
}

} // namespace kxra::test
