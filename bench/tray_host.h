#pragma once

// A desktop that has a tray, for the idle tray programs: an X display of its own (Xvfb)
// and a private session bus where python3-dbusmock plays the StatusNotifierWatcher with
// a registered host, so that Qt's tray icon registers itself as a StatusNotifierItem, as
// it does under KDE Plasma, XFCE or GNOME with the AppIndicator extension, and no
// program shows a window.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "quiet_spawn.h"

namespace kxra::bench {

class TrayHost {
public:
    // The one host of this run (started on first use, ended at exit); nullptr when Xvfb,
    // dbus-daemon or dbusmock cannot start here.
    static TrayHost* start(std::string& whyNot)
    {
        static std::string failed;
        static std::unique_ptr<TrayHost> host;
        if (!host && failed.empty()) {
            try {
                host.reset(new TrayHost());
            } catch (const std::exception& error) {
                failed = error.what();
            }
        }
        whyNot = failed;
        return host.get();
    }
    ~TrayHost()
    {
        for (pid_t pid : { m_watcher, m_daemon, m_xserver }) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;
    const std::string& display() const { return m_display; }
    const std::string& busAddress() const { return m_address; }

private:
    TrayHost()
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/kxra-bench-trayhost-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp");
        m_dir = pattern;
        for (int number = 90; number < 140 && m_xserver < 0; ++number) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
                continue;
            m_display = ":" + std::to_string(number);
            m_xserver
                = spawn({ "/usr/bin/Xvfb", m_display, "-screen", "0", "1024x768x24", "-nolisten", "tcp" });
            if (!waitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }))
                throw std::runtime_error("Xvfb did not start");
        }
        m_address = "unix:path=" + (m_dir / "bus").string();
        m_daemon = spawn(
            { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address });
        if (!waitUntil([&] { return fs::exists(m_dir / "bus"); }))
            throw std::runtime_error("dbus-daemon did not start");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        m_watcher = spawn({ "/usr/bin/python3", "-m", "dbusmock", "--session", kWatcher,
            "/StatusNotifierWatcher", kWatcher });
        const auto mock = [&](const std::vector<std::string>& args) {
            std::vector<std::string> all { "/usr/bin/gdbus", "call", "--address", m_address, "--dest",
                kWatcher, "--object-path", "/StatusNotifierWatcher", "--method" };
            all.insert(all.end(), args.begin(), args.end());
            return waitExit(spawn(all)) == 0;
        };
        if (!waitUntil([&] {
                return mock({ "org.freedesktop.DBus.Mock.AddProperties", kWatcher,
                    "{'IsStatusNotifierHostRegistered': <true>, 'ProtocolVersion': <0>, "
                    "'RegisteredStatusNotifierItems': <@as []>}" });
            }))
            throw std::runtime_error("dbusmock's StatusNotifierWatcher did not come up");
        if (!mock({ "org.freedesktop.DBus.Mock.AddMethod", kWatcher, "RegisterStatusNotifierItem", "s", "",
                "" }))
            throw std::runtime_error("the watcher took no RegisterStatusNotifierItem");
    }

    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

    static pid_t spawn(const std::vector<std::string>& args)
    {
        const pid_t pid = spawnQuiet(args);
        if (pid < 0)
            throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }
    static int waitExit(pid_t pid) { return waitExitCode(pid); }

    std::filesystem::path m_dir;
    std::string m_display;
    std::string m_address;
    pid_t m_xserver = -1;
    pid_t m_daemon = -1;
    pid_t m_watcher = -1;
};

} // namespace kxra::bench
