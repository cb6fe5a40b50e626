#include "transport/usb_identity.h"

#include "platform/log.h"
#include "transport/discovery_units.h"
#include "transport/platform_error.h"

#include <cstdio>

namespace kxra::transport {

std::string usbInstancePrefix(std::uint16_t vendorId, std::uint16_t productId)
{
    char text[32];
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", vendorId, productId);
    return text;
}

UsbIdentity::UsbIdentity(platform::DeviceBus& bus)
    : m_bus(bus)
{
}

UsbIdentity::~UsbIdentity()
{
    if (m_loaded)
        static_cast<void>(FreeSetupApi()); // releasing a loaded handle cannot fail
}

int UsbIdentity::LoadSetupApi()
{
    if (m_loaded)
        return 1;
    m_loaded = true;
    return 0;
}

int UsbIdentity::FreeSetupApi()
{
    if (!m_loaded)
        return 100;
    m_loaded = false;
    m_handles.clear();
    return 0;
}

std::uint32_t UsbIdentity::handleFor(const std::string& sysPath)
{
    for (std::size_t i = 0; i < m_handles.size(); ++i)
        if (m_handles[i] == sysPath)
            return static_cast<std::uint32_t>(i + 1);
    m_handles.push_back(sysPath);
    return static_cast<std::uint32_t>(m_handles.size());
}

std::string UsbIdentity::usbDevicePath(std::uint32_t usbDevNode) const
{
    if (usbDevNode == 0 || usbDevNode > m_handles.size())
        return {};
    return m_handles[usbDevNode - 1];
}

int UsbIdentity::GetUsbDriveIdentity(app::UsbDriveIdentity& out, std::uint16_t vendorId,
    std::uint16_t productId, unsigned flags, UsbIdentityDetail* detail)
{
    if (!m_loaded)
        return 100;
    // The grandparent flag and the CD-ROM flag change nothing here: the bus names the
    // USB device of every unit directly, and it lists disk units only.
    (void)flags;
    const std::string prefix = usbInstancePrefix(vendorId, productId);

    std::vector<std::string> matching;
    std::vector<std::string> serials;
    for (const auto& usb : m_bus.usbDevices())
        if (usb.vendorId == vendorId && usb.productId == productId) {
            matching.push_back(usb.sysPath);
            serials.push_back(usb.serial);
        }
    if (matching.empty())
        return 0;

    // The letter table: every candidate unit with its marker.
    const std::vector<platform::BlockUnitEntry> ordered = candidateUnits(m_bus);
    int count = 0;
    for (const auto& unit : m_bus.blockUnits()) {
        std::size_t which = matching.size();
        for (std::size_t i = 0; i < matching.size(); ++i)
            if (unit.usbDevicePath == matching[i])
                which = i;
        if (which == matching.size())
            continue;
        out.setUsbDevNode(handleFor(matching[which]));
        // The identity text ends in the logical unit number, like a disk's instance id.
        const std::string text
            = prefix + "\\" + serials[which] + "\\" + unit.devNode + "&" + std::to_string(unit.lun);
        out.setInstanceText(text);
        if (unit.lun != 0 && unit.lun != 1)
            continue;
        ++count;
        std::uint8_t marker = 0;
        for (std::size_t p = 0; p < ordered.size(); ++p)
            if (ordered[p].devNode == unit.devNode)
                marker = unitMarker(p);
        const bool mounted = !unit.mountPoints.empty();
        if (unit.lun == 0)
            out.setUnit0Letter(mounted ? marker : 0);
        else
            out.setUnit1Letter(mounted ? marker : 0);
        if (detail != nullptr) {
            detail->usbDevicePath = matching[which];
            detail->unitNode[static_cast<std::size_t>(unit.lun)] = unit.devNode;
            detail->mountPoint[static_cast<std::size_t>(unit.lun)] = mounted ? unit.mountPoints.front() : "";
        }
    }
    return count;
}

int UsbIdentity::GetStorageDeviceNumber(const std::string& path, std::uint32_t& deviceType,
    std::uint32_t& deviceNumber, std::uint32_t& partitionNumber)
{
    for (const auto& unit : m_bus.blockUnits()) {
        std::uint32_t partition = 0;
        bool match = unit.devNode == path;
        for (std::size_t i = 0; !match && i < unit.partitions.size(); ++i)
            if (unit.partitions[i] == path) {
                match = true;
                partition = static_cast<std::uint32_t>(i + 1);
            }
        if (match) {
            deviceType = DeviceTypeDisk;
            deviceNumber = unit.major << 20 | (unit.minor & 0xFFFFF);
            partitionNumber = partition;
            return 1;
        }
    }
    const auto number = m_bus.storageNumber(path);
    if (!number)
        return 0;
    deviceType = DeviceTypeDisk;
    deviceNumber = number->deviceNumber;
    partitionNumber = number->partitionNumber;
    return 1;
}

int UsbIdentity::RequestDriveEject(std::uint32_t usbDevNode)
{
    if (!m_loaded)
        return 100;
    const std::string path = usbDevicePath(usbDevNode);
    if (path.empty())
        return 101;
    const int rc = m_bus.powerOffDrive(path);
    if (rc != 0)
        KXRA_LOG() << "safe removal refused" << rc;
    return rc == 0 ? 0 : platformError(rc);
}

} // namespace kxra::transport
