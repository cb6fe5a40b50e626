#pragma once

// A private D-Bus daemon standing in for both the system and the session bus, with
// systemd-logind played by python3-dbusmock's logind template (one session "c1" of
// this user) and the desktop's org.freedesktop.ScreenSaver by a dbusmock object.

#include "programs/background_program.h"
#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

class PrivateBus {
public:
    PrivateBus(); // throws when the daemon or a mock does not come up
    ~PrivateBus();

    const std::string& address() const { return m_address; }
    // DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS and XDG_SESSION_ID for a program.
    std::map<std::string, std::optional<std::string>> environment() const;

    // gdbus call --address ADDRESS --dest DEST --object-path PATH --method METHOD ARGS...
    ProgramResult call(const std::string& dest, const std::string& path, const std::string& method,
        const std::vector<std::string>& args = {}) const;
    // org.freedesktop.DBus.Mock.EmitSignal on a logind object.
    ProgramResult emitLogind(const std::string& path, const std::string& interface, const std::string& name,
        const std::string& signature, const std::string& args) const;
    // The inhibitors logind holds, as gdbus prints them.
    std::string inhibitors() const;

    static constexpr const char* kSession = "/org/freedesktop/login1/session/c1";
    static constexpr const char* kManager = "/org/freedesktop/login1";

private:
    bool waitForName(const std::string& name) const;
    TempDir m_dir;
    std::string m_address;
    std::unique_ptr<BackgroundProgram> m_daemon;
    std::unique_ptr<BackgroundProgram> m_logind;
    std::unique_ptr<BackgroundProgram> m_screenSaver;
};

} // namespace kxra::test
