#include "support/private_bus.h"

#include <csignal>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kxra::test {

namespace {
// Debian's interpreter, where python3-dbusmock is installed (not a user's own python).
const char* kPython = "/usr/bin/python3";
const char* kUdisksName = "org.freedesktop.UDisks2";
const char* kNotifications = "org.freedesktop.Notifications";
const char* kSecretsName = "org.freedesktop.secrets";
const char* kSecrets = "/org/freedesktop/secrets";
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
    if (services.secretService)
        m_mocks.push_back(startKeyring());
    if (services.notifications)
        m_mocks.push_back(
            startMock({ "--template", "notification_daemon" }, kNotifications, "notifications"));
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

std::unique_ptr<BackgroundProgram> PrivateBus::startKeyring() const
{
    const std::filesystem::path home = m_dir / "keyring-home";
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    ProgramRun run;
    run.program = "/usr/bin/gnome-keyring-daemon";
    run.args = { "--unlock", "--components=secrets", "--foreground",
        "--control-directory=" + (home / "runtime" / "keyring").string() };
    run.input = "keyring-test-password"; // --unlock reads it up to the end of input
    run.env = environment();
    run.env["HOME"] = home.string();
    run.env["XDG_DATA_HOME"] = (home / "data").string();
    run.env["XDG_CONFIG_HOME"] = (home / "config").string();
    run.env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    auto keyring = std::make_unique<BackgroundProgram>(run);
    if (!waitForName(kSecretsName))
        throw std::runtime_error("gnome-keyring-daemon did not start: " + keyring->err());
    return keyring;
}

std::vector<std::string> PrivateBus::secretItems() const
{
    const ProgramResult r
        = call(kSecretsName, kSecrets, "org.freedesktop.Secret.Service.SearchItems", { "@a{ss} {}" });
    if (r.exitCode != 0)
        throw std::runtime_error("Secret Service: SearchItems failed: " + r.err);
    // gdbus prints ([objectpath '/org/.../login/1'], @ao []): unlocked, then locked items.
    static const std::regex item(R"('(/org/freedesktop/secrets/collection/[^']*)')");
    std::vector<std::string> items;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), item); it != std::sregex_iterator(); ++it)
        items.push_back((*it)[1].str());
    return items;
}

void PrivateBus::deleteSecretItem(const std::string& path) const
{
    const ProgramResult r = call(kSecretsName, path, "org.freedesktop.Secret.Item.Delete");
    if (r.exitCode != 0)
        throw std::runtime_error("Secret Service: deleting " + path + " failed: " + r.err);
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

std::vector<std::string> PrivateBus::notificationBodies() const
{
    const ProgramResult r
        = call(kNotifications, "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock.GetCalls");
    if (r.exitCode != 0)
        throw std::runtime_error("notification daemon: GetCalls failed: " + r.err);
    // gdbus prints ([(uint64 T, 'Notify', [<'app'>, <uint32 0>, <'icon'>, <'summary'>, <'body'>, ...]),
    // ...],)
    static const std::regex entry(
        R"('Notify', \[<'[^']*'>, <uint32 \d+>, <'[^']*'>, <'[^']*'>, <'([^']*)'>)");
    std::vector<std::string> bodies;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), entry); it != std::sregex_iterator();
         ++it)
        bodies.push_back((*it)[1].str());
    return bodies;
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
