#pragma once

// A private D-Bus daemon standing in for both the system and the session bus, with the
// desktop's services played by python3-dbusmock, each one on request:
//   logind       python3-dbusmock's logind template, one session "c1" of this user
//   screenSaver  a dbusmock org.freedesktop.ScreenSaver object
//   udisks2      our UDisks2 template (tests/support/dbusmock/udisks2.py), no disks yet
//   notifications  python3-dbusmock's notification daemon (org.freedesktop.Notifications)
//   secretService  a real gnome-keyring-daemon (secrets only), its login keyring made
//                and unlocked with a test password in a folder of its own

#include "support/background_program.h"
#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

class PrivateBus {
public:
    struct Services {
        bool logind = true;
        bool screenSaver = true;
        bool udisks2 = false;
        bool secretService = false;
        bool notifications = false;
    };
    // Throws when the daemon or a requested service does not come up.
    PrivateBus(); // logind and the screen saver
    explicit PrivateBus(Services services);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }
    // DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS and XDG_SESSION_ID for a program.
    std::map<std::string, std::optional<std::string>> environment() const;

    // gdbus call --address ADDRESS --dest DEST --object-path PATH --method METHOD ARGS...
    // (ARGS in GVariant text: "'/dev/sdc1'", "{'CanPowerOff': <false>}").
    ProgramResult call(const std::string& dest, const std::string& path, const std::string& method,
        const std::vector<std::string>& args = {}) const;
    // org.freedesktop.DBus.Mock.EmitSignal on a logind object.
    ProgramResult emitLogind(const std::string& path, const std::string& interface, const std::string& name,
        const std::string& signature, const std::string& args) const;
    // The inhibitors logind holds, as gdbus prints them.
    std::string inhibitors() const;

    // The UDisks2 stand-in's mock methods (AddDrive, AddBlockDevice, RemoveBlockDevice,
    // SetMethodError, ClearDiskCalls; see the template). Throws when the call fails.
    void udisks(const std::string& mockMethod, const std::vector<std::string>& args) const;
    // A drive and the block device of one /dev node on it; mountPoint "" = no file system.
    void addUdisksDrive(const std::string& drive, const std::string& properties = "@a{sv} {}") const;
    void addUdisksBlock(
        const std::string& node, const std::string& drive, const std::string& mountPoint = {}) const;
    struct DiskCall {
        std::string path; // the object's path
        std::string method; // "Unmount", "Mount", "PowerOff", "Eject"
        bool noInteraction = false; // auth.no_user_interaction was set
        bool operator==(const DiskCall&) const = default;
    };
    // The Mount/Unmount/PowerOff/Eject calls the stand-in received, in order.
    std::vector<DiskCall> diskCalls() const;

    // The texts (bodies) of the notifications the notification daemon received, in order.
    std::vector<std::string> notificationBodies() const;

    // The object paths of the items the Secret Service holds, in every collection.
    std::vector<std::string> secretItems() const;
    // Deletes one item, as a person clearing the keyring does. Throws when it fails.
    void deleteSecretItem(const std::string& path) const;

    static constexpr const char* kSession = "/org/freedesktop/login1/session/c1";
    static constexpr const char* kManager = "/org/freedesktop/login1";
    static constexpr const char* kUdisks = "/org/freedesktop/UDisks2";

private:
    bool waitForName(const std::string& name) const;
    std::unique_ptr<BackgroundProgram> startMock(
        const std::vector<std::string>& args, const std::string& busName, const char* what) const;
    std::unique_ptr<BackgroundProgram> startKeyring() const;
    TempDir m_dir;
    std::string m_address;
    std::unique_ptr<BackgroundProgram> m_daemon;
    std::vector<std::unique_ptr<BackgroundProgram>> m_mocks;
};

} // namespace kxra::test
