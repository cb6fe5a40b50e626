#include "platform/win/win_device_bus.h"

#include "platform/log.h"
#include "platform/system_device_bus.h"
#include "platform/win/device_notifications.h"
#include "platform/win/device_tree.h"
#include "platform/win/drive_letters.h"
#include "platform/win/hid_port.h"
#include "platform/win/scsi_pass_through.h"
#include "platform/win/unique_handle.h"
#include "platform/win/usb_hub.h"
#include "platform/win/volume_locks.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <winioctl.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace kxra::platform::win {

namespace {

constexpr int kLockTries = 5;
constexpr unsigned kLockPauseMs = 400;

class LockedUnit : public DeviceBus::ExclusiveUnit {
public:
    LockedUnit(std::unique_ptr<VolumeLocks> locks, UniqueHandle disk)
        : m_locks(std::move(locks))
        , m_disk(std::move(disk))
    {
    }
    ScsiOutcome scsiCommand(std::span<const std::uint8_t> cdb, DataDirection direction,
        std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        return passThrough(m_disk.get(), cdb, direction, data, timeoutMs);
    }

private:
    std::unique_ptr<VolumeLocks> m_locks;
    UniqueHandle m_disk;
};

int ejectErrno(CONFIGRET rc)
{
    switch (rc) {
    case CR_REMOVE_VETOED:
        return EBUSY;
    case CR_ACCESS_DENIED:
        return EACCES;
    case CR_NO_SUCH_DEVNODE: // also CR_NO_SUCH_DEVINST
        return ENODEV;
    case CR_CALL_NOT_IMPLEMENTED:
        return ENOSYS;
    default:
        return EIO;
    }
}

} // namespace

std::vector<UsbDeviceEntry> WinDeviceBus::usbDevices()
{
    return listUsbDevices();
}

std::vector<BlockUnitEntry> WinDeviceBus::blockUnits()
{
    return listDiskUnits();
}

std::vector<HidNodeEntry> WinDeviceBus::hidNodes()
{
    return listHidNodes();
}

ScsiOutcome WinDeviceBus::scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    int error = 0;
    const UniqueHandle unit(openForPassThrough(unitNode, &error));
    if (!unit.valid()) {
        ScsiOutcome outcome;
        outcome.openError = error != 0 ? error : EIO;
        return outcome;
    }
    return passThrough(unit.get(), cdb, direction, data, timeoutMs);
}

int WinDeviceBus::usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs)
{
    std::wstring hubPath;
    unsigned port = 0;
    if (!parseUsbDeviceNode(usbDevNode, hubPath, port))
        return -ENODEV;
    int error = 0;
    auto hub = UsbHub::open(hubPath, &error);
    if (!hub)
        return -(error != 0 ? error : ENODEV);
    return hub->getDescriptor(port, type, index, language, out, timeoutMs);
}

std::unique_ptr<HidPort> WinDeviceBus::openHid(const std::string& hidNode, int* error)
{
    return openHidPort(hidNode, error);
}

std::unique_ptr<DeviceBus::ExclusiveUnit> WinDeviceBus::openUnitExclusive(
    const std::string& unitNode, int* error)
{
    const long long disk = diskNumberOfNode(unitNode);
    if (disk < 0) {
        if (error)
            *error = -ENODEV;
        return nullptr;
    }
    auto locks = std::make_unique<VolumeLocks>();
    if (const int rc = locks->lockDisk(static_cast<std::uint32_t>(disk), kLockTries, kLockPauseMs); rc != 0) {
        if (error)
            *error = rc;
        return nullptr;
    }
    int openError = 0;
    UniqueHandle handle(openForPassThrough(unitNode, &openError));
    if (!handle.valid()) {
        if (error)
            *error = -openError;
        return nullptr;
    }
    return std::make_unique<LockedUnit>(std::move(locks), std::move(handle));
}

std::unique_ptr<DeviceEventSource> WinDeviceBus::watch()
{
    return watchDeviceBroadcasts();
}

int WinDeviceBus::unmountUnit(const std::string& unitNode)
{
    const long long disk = diskNumberOfNode(unitNode);
    if (disk < 0)
        return -ENODEV;
    VolumeLocks locks;
    const int rc = locks.lockDisk(static_cast<std::uint32_t>(disk), kLockTries, kLockPauseMs);
    if (rc != 0)
        KXRA_LOG() << "volumes of" << unitNode << "not dismounted:" << rc;
    return rc;
}

int WinDeviceBus::mountUnit(const std::string& unitNode, std::string& mountPoint)
{
    for (const BlockUnitEntry& unit : blockUnits())
        if (unit.devNode == unitNode) {
            if (unit.mountPoints.empty())
                return -ENOENT;
            mountPoint = unit.mountPoints.front();
            return 0;
        }
    return -ENODEV;
}

int WinDeviceBus::checkMedium(const std::string& unitNode)
{
    const UniqueHandle unit(::CreateFileW(
        widen(unitNode).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!unit.valid())
        return -lastErrno();
    DWORD returned = 0;
    if (!::DeviceIoControl(
            unit.get(), IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr))
        return -lastErrno();
    return 0;
}

int WinDeviceBus::rereadPartitions(const std::string& unitNode)
{
    {
        const UniqueHandle unit(::CreateFileW(widen(unitNode).c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!unit.valid())
            return -lastErrno();
        DWORD returned = 0;
        if (!::DeviceIoControl(
                unit.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr))
            return -lastErrno();
    }
    // The volume manager announces the unit's volumes after the disk told it its table.
    for (int i = 0; i < 50; ++i) {
        for (const BlockUnitEntry& unit : blockUnits())
            if (unit.devNode == unitNode && !unit.partitions.empty())
                return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -ETIMEDOUT;
}

int WinDeviceBus::powerOffDrive(const std::string& usbDevicePath)
{
    std::wstring id = widen(usbDevicePath);
    DEVINST device = 0;
    if (::CM_Locate_DevNodeW(&device, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS)
        return -ENODEV;
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    wchar_t vetoName[MAX_PATH] = {};
    const CONFIGRET rc = ::CM_Request_Device_EjectW(device, &veto, vetoName, MAX_PATH, 0);
    if (rc == CR_SUCCESS && veto == PNP_VetoTypeUnknown)
        return 0;
    KXRA_LOG() << "eject refused:" << static_cast<unsigned>(rc) << "veto" << static_cast<int>(veto)
               << narrow(vetoName);
    return -(rc == CR_SUCCESS ? EBUSY : ejectErrno(rc));
}

std::optional<DeviceBus::StorageNumber> WinDeviceBus::storageNumber(const std::string& path)
{
    std::wstring wide = widen(path);
    // "E:\" and "\\?\Volume{...}\" name the root folder; the volume is the name without it.
    if (wide.size() == 3 && wide[1] == L':')
        wide = L"\\\\.\\" + wide.substr(0, 2);
    else if (wide.size() == 2 && wide[1] == L':')
        wide = L"\\\\.\\" + wide;
    else if (!wide.empty() && wide.back() == L'\\' && wide.starts_with(L"\\\\?\\"))
        wide.pop_back();
    return storageNumberOf(wide);
}

std::optional<DeviceBus::FormatTarget> WinDeviceBus::formatTarget(const std::string& partitionNode)
{
    for (const BlockUnitEntry& unit : blockUnits())
        for (std::size_t i = 0; i < unit.partitions.size(); ++i)
            if (unit.partitions[i] == partitionNode) {
                // The first drive letter among the unit's mount points belongs to this volume
                // when it is the unit's only one; a letter is what the format program takes.
                std::wstring name = widen(partitionNode) + L"\\";
                wchar_t paths[1024] = {};
                DWORD length = 0;
                if (::GetVolumePathNamesForVolumeNameW(name.c_str(), paths, 1024, &length))
                    for (const wchar_t* p = paths; *p != L'\0'; p += std::wcslen(p) + 1)
                        if (std::wcslen(p) == 3 && p[1] == L':')
                            return FormatTarget { narrow(std::wstring(p, 2)), 0, 0 };
                return FormatTarget { partitionNode + "\\", 0, 0 };
            }
    return std::nullopt;
}

int WinDeviceBus::unitDriveLetter(const std::string& unitNode, std::string& letter)
{
    const long long disk = diskNumberOfNode(unitNode);
    if (disk < 0)
        return -ENODEV;
    return checkedDriveLetter(
        blockUnits(), unitNode, static_cast<std::uint32_t>(disk),
        [](const std::string& found) { return storageNumberOf(L"\\\\.\\" + widen(found)); }, letter);
}

} // namespace kxra::platform::win

namespace kxra::platform {

std::unique_ptr<DeviceBus> openSystemDeviceBus()
{
    return std::make_unique<win::WinDeviceBus>();
}

} // namespace kxra::platform
