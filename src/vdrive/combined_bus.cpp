#include "vdrive/virtual_bus.h"

#include <cerrno>

namespace kxra::vdrive {

using namespace platform;

namespace {

bool isVirtual(const std::string& address)
{
    return address.rfind(kVirtualPrefix, 0) == 0;
}

// Events of both buses: the handles of both, waited on together.
class CombinedEventSource : public DeviceEventSource {
public:
    CombinedEventSource(std::unique_ptr<DeviceEventSource> a, std::unique_ptr<DeviceEventSource> b)
        : m_a(std::move(a))
        , m_b(std::move(b))
    {
        for (auto* s : { m_a.get(), m_b.get() })
            if (s)
                for (const WaitHandle& handle : s->waitHandles()) {
                    m_handles.push_back(handle);
                    m_owners.push_back(s);
                }
    }
    std::vector<WaitHandle> waitHandles() const override { return m_handles; }
    std::optional<DeviceEvent> next(unsigned timeoutMs) override
    {
        // Whatever is already waiting comes first, then wait on both.
        for (auto* s : { m_a.get(), m_b.get() })
            if (s)
                if (auto e = s->next(0))
                    return e;
        const int ready = waitForAny(m_handles, timeoutMs);
        if (ready < 0)
            return std::nullopt;
        return m_owners[static_cast<std::size_t>(ready)]->next(0);
    }

private:
    std::unique_ptr<DeviceEventSource> m_a, m_b;
    std::vector<WaitHandle> m_handles;
    std::vector<DeviceEventSource*> m_owners; // the source of each handle
};

} // namespace

CombinedDeviceBus::CombinedDeviceBus(std::unique_ptr<DeviceBus> real, std::unique_ptr<DeviceBus> virtualBus)
    : m_real(std::move(real))
    , m_virtual(std::move(virtualBus))
{
}

DeviceBus* CombinedDeviceBus::route(const std::string& address) const
{
    return isVirtual(address) ? m_virtual.get() : m_real.get();
}

template <typename T, typename F> static std::vector<T> both(DeviceBus* a, DeviceBus* b, F f)
{
    std::vector<T> out;
    for (auto* bus : { a, b }) {
        if (!bus)
            continue;
        auto part = f(*bus);
        out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return out;
}

std::vector<UsbDeviceEntry> CombinedDeviceBus::usbDevices()
{
    return both<UsbDeviceEntry>(m_real.get(), m_virtual.get(), [](DeviceBus& b) { return b.usbDevices(); });
}
std::vector<BlockUnitEntry> CombinedDeviceBus::blockUnits()
{
    return both<BlockUnitEntry>(m_real.get(), m_virtual.get(), [](DeviceBus& b) { return b.blockUnits(); });
}
std::vector<HidNodeEntry> CombinedDeviceBus::hidNodes()
{
    return both<HidNodeEntry>(m_real.get(), m_virtual.get(), [](DeviceBus& b) { return b.hidNodes(); });
}

ScsiOutcome CombinedDeviceBus::scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    if (auto* bus = route(unitNode))
        return bus->scsiCommand(unitNode, cdb, direction, data, timeoutMs);
    ScsiOutcome o;
    o.openError = ENOENT;
    return o;
}

int CombinedDeviceBus::usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs)
{
    if (auto* bus = route(usbDevNode))
        return bus->usbGetDescriptor(usbDevNode, type, index, language, out, timeoutMs);
    return -ENOENT;
}

std::unique_ptr<HidPort> CombinedDeviceBus::openHid(const std::string& hidNode, int* error)
{
    if (auto* bus = route(hidNode))
        return bus->openHid(hidNode, error);
    if (error)
        *error = -ENOENT;
    return nullptr;
}

std::unique_ptr<DeviceBus::ExclusiveUnit> CombinedDeviceBus::openUnitExclusive(
    const std::string& unitNode, int* error)
{
    if (auto* bus = route(unitNode))
        return bus->openUnitExclusive(unitNode, error);
    if (error)
        *error = -ENOENT;
    return nullptr;
}

std::optional<DeviceBus::FormatTarget> CombinedDeviceBus::formatTarget(const std::string& partitionNode)
{
    if (auto* bus = route(partitionNode))
        return bus->formatTarget(partitionNode);
    return std::nullopt;
}

bool CombinedDeviceBus::formatsItsOwnPartitions(const std::string& unitNode)
{
    auto* bus = route(unitNode);
    return bus != nullptr && bus->formatsItsOwnPartitions(unitNode);
}

int CombinedDeviceBus::formatPartition(const std::string& partitionNode, int fatBits, std::string_view label)
{
    if (auto* bus = route(partitionNode))
        return bus->formatPartition(partitionNode, fatBits, label);
    return -ENODEV;
}

std::unique_ptr<DeviceEventSource> CombinedDeviceBus::watch()
{
    return std::make_unique<CombinedEventSource>(
        m_real ? m_real->watch() : nullptr, m_virtual ? m_virtual->watch() : nullptr);
}

int CombinedDeviceBus::unmountUnit(const std::string& unitNode)
{
    auto* bus = route(unitNode);
    return bus ? bus->unmountUnit(unitNode) : -ENOENT;
}

int CombinedDeviceBus::mountUnit(const std::string& unitNode, std::string& mountPoint)
{
    auto* bus = route(unitNode);
    return bus ? bus->mountUnit(unitNode, mountPoint) : -ENOENT;
}

int CombinedDeviceBus::makeFolderOnUnit(const std::string& unitNode, const std::string& folder)
{
    auto* bus = route(unitNode);
    return bus ? bus->makeFolderOnUnit(unitNode, folder) : -ENOENT;
}

int CombinedDeviceBus::rereadPartitions(const std::string& unitNode)
{
    auto* bus = route(unitNode);
    return bus ? bus->rereadPartitions(unitNode) : -ENOENT;
}

int CombinedDeviceBus::checkMedium(const std::string& unitNode)
{
    auto* bus = route(unitNode);
    return bus ? bus->checkMedium(unitNode) : -ENOENT;
}

int CombinedDeviceBus::powerOffDrive(const std::string& usbDevicePath)
{
    auto* bus = route(usbDevicePath);
    return bus ? bus->powerOffDrive(usbDevicePath) : -ENOENT;
}

int CombinedDeviceBus::unitDriveLetter(const std::string& unitNode, std::string& letter)
{
    auto* bus = route(unitNode);
    return bus ? bus->unitDriveLetter(unitNode, letter) : -ENODEV;
}

std::optional<DeviceBus::StorageNumber> CombinedDeviceBus::storageNumber(const std::string& path)
{
    auto* bus = route(path);
    return bus ? bus->storageNumber(path) : std::nullopt;
}

} // namespace kxra::vdrive
