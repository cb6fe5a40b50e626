#include "programs/private_bus.h"

#include <csignal>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kxra::test {

namespace {
// Debian's interpreter, where python3-dbusmock is installed (not a user's own python).
const char* kPython = "/usr/bin/python3";
} // namespace

PrivateBus::PrivateBus()
{
    m_address = "unix:path=" + (m_dir / "bus").string();
    ProgramRun daemon;
    daemon.program = "/usr/bin/dbus-daemon";
    daemon.args = { "--session", "--nofork", "--nopidfile", "--address=" + m_address };
    m_daemon = std::make_unique<BackgroundProgram>(daemon);
    if (!waitForName("org.freedesktop.DBus"))
        throw std::runtime_error("the private dbus-daemon did not start: " + m_daemon->err());

    ProgramRun logind;
    logind.program = kPython;
    logind.args = { "-m", "dbusmock", "--template", "logind" };
    logind.env = environment();
    m_logind = std::make_unique<BackgroundProgram>(logind);
    if (!waitForName("org.freedesktop.login1"))
        throw std::runtime_error("dbusmock's logind did not start: " + m_logind->err());
    const ProgramResult session
        = call("org.freedesktop.login1", kManager, "org.freedesktop.DBus.Mock.AddSession",
            { "c1", "seat0", std::to_string(::getuid()), "user", "true" });
    if (session.exitCode != 0)
        throw std::runtime_error("no logind session: " + session.err);

    ProgramRun screenSaver;
    screenSaver.program = kPython;
    screenSaver.args = { "-m", "dbusmock", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.ScreenSaver" };
    screenSaver.env = environment();
    m_screenSaver = std::make_unique<BackgroundProgram>(screenSaver);
    if (!waitForName("org.freedesktop.ScreenSaver"))
        throw std::runtime_error("dbusmock's screen saver did not start: " + m_screenSaver->err());
}

PrivateBus::~PrivateBus()
{
    for (auto* p : { m_screenSaver.get(), m_logind.get(), m_daemon.get() }) {
        if (p) {
            p->signal(SIGTERM);
            p->waitExit(std::chrono::seconds(5));
        }
    }
}

std::map<std::string, std::optional<std::string>> PrivateBus::environment() const
{
    return {
        { "DBUS_SYSTEM_BUS_ADDRESS", m_address },
        { "DBUS_SESSION_BUS_ADDRESS", m_address },
        { "XDG_SESSION_ID", "c1" },
    };
}

ProgramResult PrivateBus::call(const std::string& dest, const std::string& path, const std::string& method,
    const std::vector<std::string>& args) const
{
    ProgramRun run;
    run.program = "/usr/bin/gdbus";
    run.args = { "call", "--address", m_address, "--dest", dest, "--object-path", path, "--method", method };
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.timeout = std::chrono::seconds(20);
    return runProgram(run);
}

ProgramResult PrivateBus::emitLogind(const std::string& path, const std::string& interface,
    const std::string& name, const std::string& signature, const std::string& args) const
{
    return call("org.freedesktop.login1", path, "org.freedesktop.DBus.Mock.EmitSignal",
        { interface, name, signature, args });
}

std::string PrivateBus::inhibitors() const
{
    return call("org.freedesktop.login1", kManager, "org.freedesktop.login1.Manager.ListInhibitors").out;
}

bool PrivateBus::waitForName(const std::string& name) const
{
    for (int i = 0; i < 300; ++i) {
        const ProgramResult owned = call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", { name });
        if (owned.exitCode == 0 && owned.out.find("true") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace kxra::test
