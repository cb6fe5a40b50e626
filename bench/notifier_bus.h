#pragma once

// A desktop without a tray that has a notification service, for the idle tray programs:
// a private session bus where python3-dbusmock's notification daemon answers
// org.freedesktop.Notifications, as GNOME's shell does where no AppIndicator extension
// hosts tray icons.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "quiet_spawn.h"

namespace kxra::bench {

class NotifierBus {
public:
    // The one bus of this run (started on first use, ended at exit); nullptr when
    // dbus-daemon or dbusmock cannot start here.
    static NotifierBus* start(std::string& whyNot)
    {
        static std::string failed;
        static std::unique_ptr<NotifierBus> bus;
        if (!bus && failed.empty()) {
            try {
                bus.reset(new NotifierBus());
            } catch (const std::exception& error) {
                failed = error.what();
            }
        }
        whyNot = failed;
        return bus.get();
    }
    ~NotifierBus()
    {
        for (pid_t pid : { m_notifier, m_daemon }) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    NotifierBus(const NotifierBus&) = delete;
    NotifierBus& operator=(const NotifierBus&) = delete;
    const std::string& address() const { return m_address; }

private:
    NotifierBus()
    {
        char pattern[] = "/tmp/kxra-bench-notifier-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp");
        m_dir = pattern;
        m_address = "unix:path=" + (m_dir / "bus").string();
        m_daemon = spawnQuiet(
            { "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_address });
        if (m_daemon < 0 || !waitUntil([&] { return std::filesystem::exists(m_dir / "bus"); }))
            throw std::runtime_error("dbus-daemon did not start");
        const std::string variable = "DBUS_SESSION_BUS_ADDRESS=" + m_address;
        m_notifier = spawnQuiet({ "/usr/bin/env", variable, "/usr/bin/python3", "-m", "dbusmock",
            "--template", "notification_daemon" });
        const auto answers = [&] {
            return waitExitCode(spawnQuiet({ "/usr/bin/gdbus", "call", "--address", m_address, "--dest",
                       "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                       "--method", "org.freedesktop.Notifications.GetCapabilities" }))
                == 0;
        };
        if (m_notifier < 0 || !waitUntil(answers))
            throw std::runtime_error("dbusmock's notification daemon did not come up");
    }

    std::filesystem::path m_dir;
    std::string m_address;
    pid_t m_daemon = -1;
    pid_t m_notifier = -1;
};

} // namespace kxra::bench
