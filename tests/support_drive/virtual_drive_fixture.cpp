#include "support_drive/virtual_drive_fixture.h"

#include "app/os_version.h"

#include <memory>
#include <stdexcept>

namespace kxra::test {

VirtualDriveFixture::VirtualDriveFixture(vdrive::CreateOptions options, bool hid)
    : m_services((m_dir.path() / "home").string())
{
    if (options.serial.empty())
        options.serial = "KXTEST0000000001";
    m_serial = options.serial;
    m_busFolder = m_dir.path() / "bus";
    std::filesystem::create_directories(m_busFolder);
    std::string error;
    if (!vdrive::createDrive(paths().dir, options, &error))
        throw std::runtime_error("virtual drive not created: " + error);
    if (!plug(hid))
        throw std::runtime_error("virtual drive not plugged");
    m_bus = std::make_unique<vdrive::VirtualDeviceBus>(m_busFolder);
    m_platform = std::make_unique<platform::Platform>(m_services.platform(*m_bus));
    m_commands = std::make_unique<transport::CommandLayer>(*m_bus, m_services.clock);
    m_state.DriveFound = 1;
    // The operating-system facts the programs fill at start.
    app::fillOsClassification(m_state, app::linuxHostRecord(m_services.host));
    m_context = std::make_unique<drive::DriveContext>(
        drive::DriveContext { *m_commands, m_services.clock, m_state });
}

app::DeviceRef VirtualDriveFixture::manageUnit() const
{
    return app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:" + m_serial + ":1");
}

app::DeviceRef VirtualDriveFixture::userUnit() const
{
    return app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:" + m_serial + ":0");
}

app::DeviceRef VirtualDriveFixture::hidInterface() const
{
    return app::DeviceRef::make(app::AccessPath::Hid, "vbus:" + m_serial + ":hid");
}

void VirtualDriveFixture::armFault(const std::string& kind, std::uint64_t nth)
{
    vdrive::FaultSettings faults;
    if (kind == "fail")
        faults.fail = nth;
    else if (kind == "corrupt")
        faults.corrupt = nth;
    else if (kind == "drop")
        faults.drop = nth;
    else if (kind == "unplug")
        faults.unplug = nth;
    else
        throw std::invalid_argument("unknown fault " + kind);
    std::string error;
    if (!vdrive::saveFaults(paths(), faults, &error))
        throw std::runtime_error("fault not armed: " + error);
}

void VirtualDriveFixture::clearFaults()
{
    std::string error;
    vdrive::clearFaults(paths(), &error);
}

std::uint64_t VirtualDriveFixture::commandsOf(const std::function<void()>& run)
{
    armFault("fail", 1'000'000'000);
    run();
    const auto faults = vdrive::loadFaults(paths(), nullptr);
    clearFaults();
    return faults ? faults->count : 0;
}

bool VirtualDriveFixture::plug(bool hid)
{
    std::string error;
    return vdrive::plugDrive(paths(), m_busFolder, hid, &error);
}

bool VirtualDriveFixture::unplug()
{
    std::string error;
    return vdrive::unplugDrive(paths(), &error);
}

void VirtualDriveFixture::useEvents(platform::EventLoop& loop, platform::SessionEvents& session)
{
    rewire(m_platform->attributes, loop, session);
}

void VirtualDriveFixture::useAttributes(platform::FileAttributes& attributes)
{
    rewire(attributes, m_platform->loop, m_platform->session);
}

void VirtualDriveFixture::rewire(
    platform::FileAttributes& attributes, platform::EventLoop& loop, platform::SessionEvents& session)
{
    // Replaced where it stands: a drive stack built on platform() keeps seeing it.
    platform::Platform* p = m_platform.get();
    platform::Platform rewired { p->clock, p->settings, p->folders, p->mutexes, p->processes, p->host,
        p->volumes, p->windows, p->devices, attributes, loop, session };
    std::destroy_at(p);
    std::construct_at(p, rewired);
}

} // namespace kxra::test
