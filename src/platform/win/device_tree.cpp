#include "platform/win/device_tree.h"

#include "platform/win/unique_handle.h"
#include "platform/win/usb_hub.h"
#include "platform/win/win_text.h"

#include <initguid.h>

#include <cfgmgr32.h>
#include <setupapi.h>
#include <usbiodef.h>
#include <winioctl.h>

extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cctype>
#include <map>

namespace kxra::platform::win {

namespace {

// Opens a device node with no access rights: enough for the questions asked here, and
// allowed to every user.
UniqueHandle openForQuestions(const std::wstring& path)
{
    return UniqueHandle(::CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

std::optional<unsigned> hexField(const std::string& id, const std::string& name)
{
    const std::size_t at = id.find(name);
    if (at == std::string::npos || at + name.size() + 4 > id.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at + name.size(); i < at + name.size() + 4; ++i) {
        const char c = id[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return value;
}

std::wstring registryText(DWORD devInst, ULONG property)
{
    wchar_t buffer[1024] = {};
    ULONG size = sizeof buffer - sizeof(wchar_t);
    ULONG type = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(devInst, property, &type, buffer, &size, 0) != CR_SUCCESS)
        return {};
    return buffer; // the first string of a multi-string
}

std::optional<DWORD> registryNumber(DWORD devInst, ULONG property)
{
    DWORD value = 0;
    ULONG size = sizeof value;
    ULONG type = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(devInst, property, &type, &value, &size, 0) != CR_SUCCESS)
        return std::nullopt;
    return value;
}

// The hub interface of a device's parent node.
std::wstring hubInterfaceOf(DWORD devInst)
{
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, devInst, 0) != CR_SUCCESS)
        return {};
    std::wstring parentId = instanceIdOf(parent);
    if (parentId.empty())
        return {};
    GUID hubClass = GUID_DEVINTERFACE_USB_HUB;
    ULONG length = 0;
    if (::CM_Get_Device_Interface_List_SizeW(
            &length, &hubClass, parentId.data(), CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
            != CR_SUCCESS
        || length <= 1)
        return {};
    std::wstring list(length, L'\0');
    if (::CM_Get_Device_Interface_ListW(
            &hubClass, parentId.data(), list.data(), length, CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
        != CR_SUCCESS)
        return {};
    return list.c_str(); // the first interface
}

std::string stringDescriptorText(std::span<const std::uint8_t> descriptor, int received)
{
    if (received < 2 || descriptor[1] != 3)
        return {};
    const std::size_t length = std::min<std::size_t>(descriptor[0], static_cast<std::size_t>(received));
    std::wstring text;
    for (std::size_t i = 2; i + 1 < length; i += 2)
        text.push_back(static_cast<wchar_t>(descriptor[i] | descriptor[i + 1] << 8));
    return narrow(text);
}

struct VolumeOnDisk {
    std::uint32_t disk = 0;
    std::uint32_t partition = 0;
    std::string name; // "\\?\Volume{...}"
    std::vector<std::string> mountPoints;
};

std::vector<VolumeOnDisk> listVolumes()
{
    std::vector<VolumeOnDisk> volumes;
    wchar_t name[MAX_PATH] = {};
    const HANDLE search = ::FindFirstVolumeW(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE)
        return volumes;
    do {
        std::wstring volume(name);
        if (volume.empty() || volume.back() != L'\\')
            continue;
        const std::wstring device = volume.substr(0, volume.size() - 1);
        const auto number = storageNumberOf(device);
        if (!number)
            continue;
        VolumeOnDisk entry;
        entry.disk = number->deviceNumber;
        entry.partition = number->partitionNumber;
        entry.name = narrow(device);
        wchar_t paths[4096] = {};
        DWORD length = 0;
        if (::GetVolumePathNamesForVolumeNameW(volume.c_str(), paths, 4096, &length))
            for (const wchar_t* p = paths; *p != L'\0'; p += std::wcslen(p) + 1)
                entry.mountPoints.push_back(narrow(p));
        volumes.push_back(std::move(entry));
    } while (::FindNextVolumeW(search, name, MAX_PATH));
    ::FindVolumeClose(search);
    std::sort(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.disk, a.partition) < std::tie(b.disk, b.partition);
    });
    return volumes;
}

} // namespace

std::string upperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string physicalDriveNode(std::uint32_t number)
{
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

std::vector<DeviceInterface> presentInterfaces(const GUID& interfaceClass)
{
    std::vector<DeviceInterface> found;
    const HDEVINFO set
        = ::SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return found;
    for (DWORD index = 0; index < 1024; ++index) {
        SP_DEVICE_INTERFACE_DATA data {};
        data.cbSize = sizeof data;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data))
            break;
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<unsigned char> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, &device))
            continue;
        found.push_back(DeviceInterface { detail->DevicePath, device.DevInst });
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

std::wstring instanceIdOf(DWORD devInst)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(devInst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return id;
}

std::string usbDeviceOf(DWORD devInst)
{
    DEVINST node = devInst;
    for (int depth = 0; depth < 8; ++depth) {
        const std::string id = upperCase(narrow(instanceIdOf(node)));
        // A USB device, not one of its interfaces ("&MI_01") nor a hub's root.
        if (id.starts_with("USB\\VID_") && id.find("&MI_") == std::string::npos)
            return id;
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS)
            return {};
        node = parent;
    }
    return {};
}

std::string instanceIdOfInterfacePath(const std::wstring& interfacePath)
{
    std::string path = narrow(interfacePath);
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\"))
        path = path.substr(4);
    const std::size_t guid = path.rfind("#{");
    if (guid != std::string::npos)
        path.resize(guid);
    std::replace(path.begin(), path.end(), '#', '\\');
    return upperCase(path);
}

std::optional<DeviceBus::StorageNumber> storageNumberOf(const std::wstring& path)
{
    const UniqueHandle device = openForQuestions(path);
    if (!device.valid())
        return std::nullopt;
    STORAGE_DEVICE_NUMBER number {};
    DWORD returned = 0;
    if (!::DeviceIoControl(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
            &returned, nullptr)
        || number.DeviceType != FILE_DEVICE_DISK)
        return std::nullopt;
    return DeviceBus::StorageNumber { number.DeviceNumber,
        number.PartitionNumber == static_cast<DWORD>(-1) ? 0u : number.PartitionNumber };
}

std::vector<UsbDeviceEntry> listUsbDevices()
{
    std::vector<UsbDeviceEntry> devices;
    std::map<std::wstring, std::optional<UsbHub>> hubs;
    for (const DeviceInterface& usb : presentInterfaces(GUID_DEVINTERFACE_USB_DEVICE)) {
        const std::string id = upperCase(narrow(instanceIdOf(usb.devInst)));
        const auto vendor = hexField(id, "VID_");
        const auto product = hexField(id, "PID_");
        if (!id.starts_with("USB\\") || !vendor || !product)
            continue;
        UsbDeviceEntry entry;
        entry.sysPath = id;
        entry.vendorId = static_cast<std::uint16_t>(*vendor);
        entry.productId = static_cast<std::uint16_t>(*product);
        // A serial the system made up itself ("6&2A3B...&0&2") names no device.
        const std::size_t last = id.rfind('\\');
        const std::string serial = last == std::string::npos ? std::string() : id.substr(last + 1);
        if (serial.find('&') == std::string::npos)
            entry.serial = serial;
        entry.portPath = narrow(registryText(usb.devInst, CM_DRP_LOCATION_PATHS));
        if (entry.portPath.empty())
            entry.portPath = narrow(registryText(usb.devInst, CM_DRP_LOCATION_INFORMATION));
        const auto port = registryNumber(usb.devInst, CM_DRP_ADDRESS);
        const std::wstring hubPath = hubInterfaceOf(usb.devInst);
        if (port && *port > 0 && !hubPath.empty()) {
            entry.devNode = usbDeviceNode(hubPath, *port);
            auto [it, fresh] = hubs.try_emplace(hubPath);
            if (fresh)
                it->second = UsbHub::open(hubPath);
            if (it->second) {
                if (const auto connection = it->second->connection(*port)) {
                    entry.manufacturerIndex = connection->manufacturerIndex;
                    entry.productIndex = connection->productIndex;
                    entry.serialIndex = connection->serialIndex;
                    entry.endpointCount = connection->openPipes;
                    entry.secondPipeMaxPacket = connection->secondPipeMaxPacket;
                    if (entry.manufacturerIndex == 0 && entry.productIndex == 0 && entry.serialIndex == 0)
                        entry.hasStringIndexInConfiguration = it->second->configurationNamesString(*port);
                    if (entry.serialIndex != 0 && !entry.serial.empty()) {
                        // The serial as the device spells it (the instance ID is upper case).
                        std::uint8_t descriptor[255] = {};
                        const int got = it->second->getDescriptor(
                            *port, 3, entry.serialIndex, 0x0409, descriptor, 1000);
                        const std::string exact = stringDescriptorText(descriptor, got);
                        if (!exact.empty() && upperCase(exact) == entry.serial)
                            entry.serial = exact;
                    }
                }
            }
        }
        devices.push_back(std::move(entry));
    }
    return devices;
}

std::vector<BlockUnitEntry> listDiskUnits()
{
    std::vector<BlockUnitEntry> units;
    const std::vector<VolumeOnDisk> volumes = listVolumes();
    for (const DeviceInterface& disk : presentInterfaces(GUID_DEVINTERFACE_DISK)) {
        const auto number = storageNumberOf(disk.path);
        if (!number)
            continue;
        BlockUnitEntry unit;
        unit.devNode = physicalDriveNode(number->deviceNumber);
        unit.usbDevicePath = usbDeviceOf(disk.devInst);
        unit.major = 0;
        unit.minor = number->deviceNumber;
        // The logical unit is the last character of the disk's instance ID ("...&0", "...&1").
        const std::wstring id = instanceIdOf(disk.devInst);
        if (!id.empty() && id.back() >= L'0' && id.back() <= L'9')
            unit.lun = id.back() - L'0';
        const UniqueHandle device = openForQuestions(disk.path);
        DWORD returned = 0;
        unit.hasMedium = device.valid()
            && ::DeviceIoControl(
                device.get(), IOCTL_STORAGE_CHECK_VERIFY2, nullptr, 0, nullptr, 0, &returned, nullptr);
        if (unit.hasMedium) {
            DISK_GEOMETRY_EX geometry {};
            if (::DeviceIoControl(device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                    sizeof geometry, &returned, nullptr))
                unit.sectors = static_cast<std::uint64_t>(geometry.DiskSize.QuadPart) / 512;
        }
        for (const VolumeOnDisk& volume : volumes)
            if (volume.disk == number->deviceNumber && volume.partition != 0) {
                unit.partitions.push_back(volume.name);
                unit.mountPoints.insert(
                    unit.mountPoints.end(), volume.mountPoints.begin(), volume.mountPoints.end());
            }
        units.push_back(std::move(unit));
    }
    return units;
}

std::vector<HidNodeEntry> listHidNodes()
{
    std::vector<HidNodeEntry> nodes;
    GUID hidClass {};
    ::HidD_GetHidGuid(&hidClass);
    for (const DeviceInterface& hid : presentInterfaces(hidClass)) {
        HidNodeEntry node;
        node.devNode = narrow(hid.path);
        node.usbDevicePath = usbDeviceOf(hid.devInst);
        // No access rights: a keyboard or mouse the system holds answers as well.
        const UniqueHandle device = openForQuestions(hid.path);
        if (device.valid()) {
            HIDD_ATTRIBUTES attributes {};
            attributes.Size = sizeof attributes;
            if (::HidD_GetAttributes(device.get(), &attributes)) {
                node.vendorId = attributes.VendorID;
                node.productId = attributes.ProductID;
            }
            wchar_t serial[128] = {};
            if (::HidD_GetSerialNumberString(device.get(), serial, sizeof serial - sizeof(wchar_t)))
                node.serial = narrow(serial);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace kxra::platform::win
