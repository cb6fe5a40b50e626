#include "platform/linux/sysfs_walk.h"

#include "platform/linux/sysfs_parse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace kxra::platform::sysfs {

namespace {

// Attribute files are small; a cap keeps a strange file from being read whole.
constexpr std::size_t MaxAttribute = 64 * 1024;

bool readFile(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.clear();
    char buf[4096];
    while (out.size() < MaxAttribute && in.read(buf, sizeof buf), in.gcount() > 0)
        out.append(buf, static_cast<std::size_t>(in.gcount()));
    if (out.size() > MaxAttribute)
        out.resize(MaxAttribute);
    return true;
}

std::string attribute(const fs::path& dir, const char* name)
{
    std::string text;
    if (!readFile(dir / name, text))
        return {};
    return trimAttribute(text);
}

std::vector<fs::path> children(const fs::path& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2))
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

int number(const std::string& text)
{
    int v = -1;
    if (std::sscanf(text.c_str(), "%d", &v) != 1)
        return -1;
    return v;
}

// Interfaces of a USB device "1-2" are its sub-folders "1-2:1.0", ...
std::vector<fs::path> interfacesOf(const fs::path& device)
{
    std::vector<fs::path> out;
    const std::string prefix = device.filename().string() + ":";
    for (const fs::path& child : children(device))
        if (startsWith(child.filename().string(), prefix.c_str()))
            out.push_back(child);
    return out;
}

} // namespace

std::string SysfsTree::usbSysPath(const std::string& name) const
{
    return m_root + "/bus/usb/devices/" + name;
}

std::vector<std::string> SysfsTree::usbDeviceNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path dir = fs::path(m_root) / "bus/usb/devices";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(':') != std::string::npos) // an interface, not a device
            continue;
        std::error_code e2;
        if (fs::exists(it->path() / "idVendor", e2))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<UsbDeviceEntry> SysfsTree::usbDevices() const
{
    std::vector<UsbDeviceEntry> list;
    for (const std::string& name : usbDeviceNames()) {
        const fs::path dir = usbSysPath(name);
        UsbDeviceEntry e;
        e.sysPath = dir.string();
        e.portPath = name;
        if (!parseHex16(attribute(dir, "idVendor"), e.vendorId)
            || !parseHex16(attribute(dir, "idProduct"), e.productId))
            continue;
        e.serial = attribute(dir, "serial");
        const int bus = number(attribute(dir, "busnum"));
        const int dev = number(attribute(dir, "devnum"));
        if (bus > 0 && dev > 0 && bus < 1000 && dev < 1000) {
            char node[32];
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
            e.devNode = node;
        }
        std::string raw;
        if (readFile(dir / "descriptors", raw)) {
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
            const UsbDescriptorSummary s
                = parseUsbDescriptors(bytes, number(attribute(dir, "bConfigurationValue")));
            if (s.valid) {
                e.manufacturerIndex = s.manufacturerIndex;
                e.productIndex = s.productIndex;
                e.serialIndex = s.serialIndex;
                e.hasStringIndexInConfiguration = s.hasStringIndexInConfiguration;
                e.endpointCount = s.endpointCount;
                e.secondPipeMaxPacket = s.secondPipeMaxPacket;
            }
        }
        list.push_back(std::move(e));
    }
    return list;
}

std::vector<BlockUnitEntry> SysfsTree::blockUnits() const
{
    std::map<std::pair<unsigned, unsigned>, std::vector<std::string>> mounts;
    std::string text;
    if (readFile(m_mountInfo, text))
        for (MountEntry& m : parseMountInfo(text))
            mounts[{ m.major, m.minor }].push_back(std::move(m.mountPoint));

    std::vector<BlockUnitEntry> units;
    for (const std::string& name : usbDeviceNames()) {
        const fs::path device = usbSysPath(name);
        // <interface>/hostN/targetN:C:T/H:C:T:L/block/sdX
        for (const fs::path& intf : interfacesOf(device))
            for (const fs::path& host : children(intf)) {
                if (!startsWith(host.filename().string(), "host"))
                    continue;
                for (const fs::path& target : children(host)) {
                    if (!startsWith(target.filename().string(), "target"))
                        continue;
                    for (const fs::path& scsi : children(target)) {
                        const int lun = lunOfScsiName(scsi.filename().string());
                        if (lun < 0)
                            continue;
                        for (const fs::path& disk : children(scsi / "block")) {
                            BlockUnitEntry u;
                            u.devNode = "/dev/" + disk.filename().string();
                            u.usbDevicePath = device.string();
                            u.lun = lun;
                            if (!parseDevNumbers(attribute(disk, "dev"), u.major, u.minor))
                                continue;
                            u.sectors = std::strtoull(attribute(disk, "size").c_str(), nullptr, 10);
                            u.hasMedium = u.sectors > 0;
                            if (auto it = mounts.find({ u.major, u.minor }); it != mounts.end())
                                u.mountPoints = it->second;
                            for (const fs::path& part : children(disk)) {
                                std::error_code ec;
                                if (!fs::exists(part / "partition", ec))
                                    continue;
                                u.partitions.push_back("/dev/" + part.filename().string());
                                unsigned ma = 0, mi = 0;
                                if (parseDevNumbers(attribute(part, "dev"), ma, mi))
                                    if (auto it = mounts.find({ ma, mi }); it != mounts.end())
                                        u.mountPoints.insert(
                                            u.mountPoints.end(), it->second.begin(), it->second.end());
                            }
                            units.push_back(std::move(u));
                        }
                    }
                }
            }
    }
    return units;
}

std::vector<HidNodeEntry> SysfsTree::hidNodes() const
{
    std::vector<HidNodeEntry> nodes;
    for (const std::string& name : usbDeviceNames()) {
        const fs::path device = usbSysPath(name);
        std::uint16_t usbVid = 0, usbPid = 0;
        parseHex16(attribute(device, "idVendor"), usbVid);
        parseHex16(attribute(device, "idProduct"), usbPid);
        const std::string usbSerial = attribute(device, "serial");
        // <interface>/BBBB:VVVV:PPPP.NNNN/hidraw/hidrawN
        for (const fs::path& intf : interfacesOf(device))
            for (const fs::path& hid : children(intf)) {
                std::error_code ec;
                if (!fs::exists(hid / "hidraw", ec))
                    continue;
                std::string ueventText;
                readFile(hid / "uevent", ueventText);
                const HidUevent uevent = parseHidUevent(ueventText);
                for (const fs::path& raw : children(hid / "hidraw")) {
                    if (!startsWith(raw.filename().string(), "hidraw"))
                        continue;
                    HidNodeEntry n;
                    n.devNode = "/dev/" + raw.filename().string();
                    n.usbDevicePath = device.string();
                    n.vendorId = uevent.hasId ? uevent.vendorId : usbVid;
                    n.productId = uevent.hasId ? uevent.productId : usbPid;
                    n.serial = uevent.uniq.empty() ? usbSerial : uevent.uniq;
                    nodes.push_back(std::move(n));
                }
            }
    }
    return nodes;
}

} // namespace kxra::platform::sysfs
