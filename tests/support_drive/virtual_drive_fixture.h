#pragma once

// A virtual drive on a private virtual bus, with the library wired above it exactly
// as the programs wire it: the command layer on the bus, a drive context on the
// command layer, a program state that discovery would have filled.

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "platform/fake/fake_services.h"
#include "support/temp_dir.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <functional>
#include <memory>
#include <string>

namespace kxra::test {

class VirtualDriveFixture {
public:
    // Creates the drive with the options (serial defaults to "KXTEST0000000001") and plugs it.
    explicit VirtualDriveFixture(vdrive::CreateOptions options = {}, bool hid = false);

    const std::string& serial() const { return m_serial; }
    vdrive::DrivePaths paths() const { return vdrive::DrivePaths { m_dir.path() / "drive" }; }
    const std::filesystem::path& busFolder() const { return m_busFolder; }

    // Addresses of the units on the SCSI route, and of the HID personality.
    app::DeviceRef manageUnit() const; // logical unit 1: pages, areas, session
    app::DeviceRef userUnit() const; // logical unit 0
    app::DeviceRef hidInterface() const;

    platform::FakeClock& clock() { return m_services.clock; }
    // The fake services of the platform (settings, folders, processes, host, ...)
    // and the platform record wired with this drive's bus.
    platform::FakeServices& services() { return m_services; }
    platform::Platform& platform() { return *m_platform; }
    // The program's own event loop and session events in place of the fakes, for a test
    // of the real monitor; before anything took the platform record.
    void useEvents(platform::EventLoop& loop, platform::SessionEvents& session);
    // Other file attributes in place of the fake (the virtual bus's, as the programs
    // wire them); before anything took the platform record.
    void useAttributes(platform::FileAttributes& attributes);
    vdrive::VirtualDeviceBus& bus() { return *m_bus; }
    transport::CommandLayer& commands() { return *m_commands; }
    app::ProgramState& state() { return m_state; }
    drive::DriveContext& context() { return *m_context; }

    // Arms a fault of the drive ("fail", "corrupt", "drop" or "unplug") at the Nth
    // command from now.
    void armFault(const std::string& kind, std::uint64_t nth);
    void clearFaults();
    // The number of commands the drive sees while `run` runs: a fault armed far beyond
    // counts them and never fires.
    std::uint64_t commandsOf(const std::function<void()>& run);
    bool plug(bool hid = false);
    bool unplug();

private:
    void rewire(
        platform::FileAttributes& attributes, platform::EventLoop& loop, platform::SessionEvents& session);
    TempDir m_dir;
    std::filesystem::path m_busFolder;
    std::string m_serial;
    platform::FakeServices m_services;
    std::unique_ptr<vdrive::VirtualDeviceBus> m_bus;
    std::unique_ptr<platform::Platform> m_platform;
    std::unique_ptr<transport::CommandLayer> m_commands;
    app::ProgramState m_state;
    std::unique_ptr<drive::DriveContext> m_context;
};

} // namespace kxra::test
