#include "support/private_bus.h"

#include <csignal>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kxra::test {

namespace {
// Debian's interpreter, where python3-dbusmock is installed (not a user's own python).
const char* kPython = "/usr/bin/python3";
const char* kUdisksName = "org.freedesktop.UDisks2";
} // namespace

PrivateBus::PrivateBus()
    : PrivateBus(Services {})
{
}

PrivateBus::PrivateBus(Services services)
{
    m_address = "unix:path=" + (m_dir / "bus").string();
    ProgramRun daemon;
    daemon.program = "/usr/bin/dbus-daemon";
    daemon.args = { "--session", "--nofork", "--nopidfile", "--address=" + m_address };
    m_daemon = std::make_unique<BackgroundProgram>(daemon);
    if (!waitForName("org.freedesktop.DBus"))
        throw std::runtime_error("the private dbus-daemon did not start: " + m_daemon->err());

    if (services.logind) {
        m_mocks.push_back(startMock({ "--template", "logind" }, "org.freedesktop.login1", "logind"));
        const ProgramResult session
            = call("org.freedesktop.login1", kManager, "org.freedesktop.DBus.Mock.AddSession",
                { "c1", "seat0", std::to_string(::getuid()), "user", "true" });
        if (session.exitCode != 0)
            throw std::runtime_error("no logind session: " + session.err);
    }
    if (services.screenSaver)
        m_mocks.push_back(startMock(
            { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver" },
            "org.freedesktop.ScreenSaver", "screen saver"));
    if (services.udisks2)
        m_mocks.push_back(
            startMock({ "--template", std::string(KXRA_SOURCE_DIR) + "/tests/support/dbusmock/udisks2.py" },
                kUdisksName, "UDisks2"));
}

PrivateBus::~PrivateBus()
{
    while (!m_mocks.empty()) {
        m_mocks.back()->signal(SIGTERM);
        m_mocks.back()->waitExit(std::chrono::seconds(5));
        m_mocks.pop_back();
    }
    m_daemon->signal(SIGTERM);
    m_daemon->waitExit(std::chrono::seconds(5));
}

std::unique_ptr<BackgroundProgram> PrivateBus::startMock(
    const std::vector<std::string>& args, const std::string& busName, const char* what) const
{
    ProgramRun run;
    run.program = kPython;
    run.args = { "-m", "dbusmock" };
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = environment();
    auto mock = std::make_unique<BackgroundProgram>(run);
    if (!waitForName(busName))
        throw std::runtime_error(std::string("dbusmock's ") + what + " did not start: " + mock->err());
    return mock;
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

void PrivateBus::udisks(const std::string& mockMethod, const std::vector<std::string>& args) const
{
    const ProgramResult r = call(kUdisksName, kUdisks, "org.freedesktop.DBus.Mock." + mockMethod, args);
    if (r.exitCode != 0)
        throw std::runtime_error("UDisks2 stand-in: " + mockMethod + " failed: " + r.err);
}

void PrivateBus::addUdisksDrive(const std::string& drive, const std::string& properties) const
{
    udisks("AddDrive", { drive, properties });
}

void PrivateBus::addUdisksBlock(
    const std::string& node, const std::string& drive, const std::string& mountPoint) const
{
    // GVariant text: a single-quoted string with its quotes and backslashes escaped.
    std::string quoted = "'";
    for (const char c : mountPoint) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += "'";
    udisks("AddBlockDevice",
        { node, drive, mountPoint.empty() ? "@a{sv} {}" : "{'MountPoints': <[" + quoted + "]>}" });
}

std::vector<PrivateBus::DiskCall> PrivateBus::diskCalls() const
{
    const ProgramResult r = call(kUdisksName, kUdisks, "org.freedesktop.DBus.Mock.GetDiskCalls");
    if (r.exitCode != 0)
        throw std::runtime_error("UDisks2 stand-in: GetDiskCalls failed: " + r.err);
    // gdbus prints ([('/org/.../sdc1', 'Unmount', true), ...],)
    static const std::regex entry(R"(\('([^']*)', '([^']*)', (true|false)\))");
    std::vector<DiskCall> calls;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), entry); it != std::sregex_iterator();
         ++it)
        calls.push_back({ (*it)[1].str(), (*it)[2].str(), (*it)[3].str() == "true" });
    return calls;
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
