#include "platform/fake/scripted_device_bus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kxra::platform {

namespace {

class ScriptedHidPort : public HidPort {
public:
    explicit ScriptedHidPort(ScriptedDeviceBus::HidScript& s)
        : m_s(s)
    {
    }
    ~ScriptedHidPort() override { ++m_s.closes; }
    int write(std::span<const std::uint8_t> report) override
    {
        const int index = static_cast<int>(m_s.written.size());
        m_s.written.emplace_back(report.begin(), report.end());
        if (index == m_s.failWriteIndex)
            return -EIO;
        if (m_s.onWrite)
            m_s.onWrite(m_s, report);
        return static_cast<int>(report.size());
    }
    int read(std::span<std::uint8_t> report, unsigned timeoutMs) override
    {
        m_s.readTimeouts.push_back(timeoutMs);
        const int index = m_s.reads++;
        if (m_s.unplugAfterReads >= 0 && index >= m_s.unplugAfterReads)
            return -ENODEV;
        if (m_s.input.empty())
            return 0;
        std::vector<std::uint8_t> next = std::move(m_s.input.front());
        m_s.input.pop_front();
        const std::size_t n = std::min(next.size(), report.size());
        std::copy_n(next.begin(), n, report.begin());
        return static_cast<int>(n);
    }
    int flushInput() override
    {
        ++m_s.flushes;
        if (m_s.flushError != 0)
            return -m_s.flushError;
        m_s.input.clear();
        return 0;
    }

private:
    ScriptedDeviceBus::HidScript& m_s;
};

class ScriptedUnit : public DeviceBus::ExclusiveUnit {
public:
    ScriptedUnit(ScriptedDeviceBus& bus, std::string node)
        : m_bus(bus)
        , m_node(std::move(node))
    {
    }
    ScsiOutcome scsiCommand(std::span<const std::uint8_t> cdb, DataDirection direction,
        std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        return m_bus.runScsi(m_node, cdb, direction, data, timeoutMs, true);
    }

private:
    ScriptedDeviceBus& m_bus;
    std::string m_node;
};

class ScriptedEvents : public DeviceEventSource {
public:
    ScriptedEvents(std::deque<DeviceEvent>& q, std::vector<WaitHandle> handles)
        : m_q(q)
        , m_handles(std::move(handles))
    {
    }
    std::vector<WaitHandle> waitHandles() const override { return m_handles; }
    std::optional<DeviceEvent> next(unsigned) override
    {
        if (m_q.empty())
            return std::nullopt;
        DeviceEvent e = m_q.front();
        m_q.pop_front();
        return e;
    }

private:
    std::deque<DeviceEvent>& m_q;
    std::vector<WaitHandle> m_handles;
};

std::string hex4(std::uint16_t v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

} // namespace

std::vector<std::uint8_t> ScriptedDeviceBus::stringDescriptor(const std::string& text)
{
    std::vector<std::uint8_t> d { static_cast<std::uint8_t>(2 + 2 * text.size()), 3 };
    for (char ch : text) {
        d.push_back(static_cast<std::uint8_t>(ch));
        d.push_back(0);
    }
    return d;
}

std::string ScriptedDeviceBus::identificationText(
    const std::string& serial16, std::uint16_t vid, std::uint16_t storagePid)
{
    std::string serial = serial16;
    serial.resize(16, '0');
    return "U3 v1" + serial + hex4(vid) + hex4(storagePid);
}

ScriptedDeviceBus::Usb& ScriptedDeviceBus::addDrive(const std::string& port, std::uint16_t vid,
    std::uint16_t storagePid, const std::string& serial16, bool hidMode, const std::string& hidNode)
{
    Usb d;
    d.entry.sysPath = "/sys/bus/usb/devices/" + port;
    d.entry.devNode = "/dev/bus/usb/001/" + std::to_string(m_nextDevnum++);
    d.entry.portPath = port;
    d.entry.vendorId = vid;
    d.entry.productId = hidMode ? static_cast<std::uint16_t>(storagePid + 1) : storagePid;
    d.entry.serial = serial16;
    d.entry.manufacturerIndex = 1;
    d.entry.productIndex = 2;
    d.entry.serialIndex = 3;
    d.entry.endpointCount = 2;
    d.entry.secondPipeMaxPacket = 512;
    d.strings[4] = stringDescriptor(identificationText(serial16, vid, storagePid));
    d.strings[5] = stringDescriptor("K");
    d.strings[6] = stringDescriptor("X");
    d.hidNodeAfterSwitch = hidNode.empty() ? "/dev/hidraw" + std::to_string(usb.size()) : hidNode;
    if (hidMode)
        hid.push_back({ d.hidNodeAfterSwitch, d.entry.sysPath, vid, d.entry.productId, serial16 });
    usb.push_back(std::move(d));
    return usb.back();
}

std::vector<UsbDeviceEntry> ScriptedDeviceBus::usbDevices()
{
    std::vector<UsbDeviceEntry> list;
    for (Usb& d : usb) {
        if (d.absentListings > 0) {
            --d.absentListings;
            continue;
        }
        list.push_back(d.entry);
    }
    return list;
}

void ScriptedDeviceBus::switchDevice(Usb& d)
{
    d.entry.productId = static_cast<std::uint16_t>(d.entry.productId + 1);
    d.entry.devNode = "/dev/bus/usb/001/" + std::to_string(m_nextDevnum++);
    d.absentListings = d.reenumerateListings;
    hid.push_back(
        { d.hidNodeAfterSwitch, d.entry.sysPath, d.entry.vendorId, d.entry.productId, d.entry.serial });
    d.switchSequence.clear();
}

int ScriptedDeviceBus::usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned)
{
    descriptorCalls.push_back({ usbDevNode, type, index, language });
    auto it
        = std::find_if(usb.begin(), usb.end(), [&](const Usb& d) { return d.entry.devNode == usbDevNode; });
    if (it == usb.end() || it->absentListings > 0)
        return -ENODEV;
    Usb& d = *it;
    if (type == 1) {
        std::vector<std::uint8_t> desc(18, 0);
        desc[0] = 18;
        desc[1] = 1;
        desc[8] = static_cast<std::uint8_t>(d.entry.vendorId);
        desc[9] = static_cast<std::uint8_t>(d.entry.vendorId >> 8);
        desc[10] = static_cast<std::uint8_t>(d.entry.productId);
        desc[11] = static_cast<std::uint8_t>(d.entry.productId >> 8);
        const std::size_t n = std::min(desc.size(), out.size());
        std::copy_n(desc.begin(), n, out.begin());
        return static_cast<int>(n);
    }
    if (type != 3)
        return -EPIPE;
    if ((index == 5 || index == 6) && !d.switchable)
        return -EPIPE;
    auto s = d.strings.find(index);
    if (s == d.strings.end())
        return -EPIPE;
    const std::size_t n = std::min(s->second.size(), out.size());
    std::copy_n(s->second.begin(), n, out.begin());
    if (index == 5 || index == 6) {
        d.switchSequence.push_back(index);
        static const std::vector<std::uint8_t> sequence { 5, 5, 6, 6, 5, 5 };
        if (!std::equal(d.switchSequence.begin(), d.switchSequence.end(), sequence.begin()))
            d.switchSequence.clear();
        else if (d.switchSequence.size() == sequence.size())
            switchDevice(d);
    }
    return static_cast<int>(n);
}

ScsiOutcome ScriptedDeviceBus::runScsi(const std::string& node, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs, bool exclusive)
{
    ScsiCall call { node, { cdb.begin(), cdb.end() }, direction, data.size(), {}, timeoutMs, exclusive };
    if (direction == DataDirection::Out)
        call.dataOut.assign(data.begin(), data.end());
    scsiCalls.push_back(call);
    if (onScsi)
        return onScsi(scsiCalls.back(), data);
    return ScsiOutcome {};
}

ScsiOutcome ScriptedDeviceBus::scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    return runScsi(unitNode, cdb, direction, data, timeoutMs, false);
}

std::unique_ptr<HidPort> ScriptedDeviceBus::openHid(const std::string& hidNode, int* error)
{
    auto it = hidScripts.find(hidNode);
    if (it == hidScripts.end() || it->second.openError != 0) {
        if (error != nullptr)
            *error = it == hidScripts.end() ? -ENOENT : -it->second.openError;
        return nullptr;
    }
    ++it->second.opens;
    return std::make_unique<ScriptedHidPort>(it->second);
}

std::unique_ptr<DeviceBus::ExclusiveUnit> ScriptedDeviceBus::openUnitExclusive(
    const std::string& unitNode, int* error)
{
    auto it = exclusiveOpenError.find(unitNode);
    if (it != exclusiveOpenError.end() && it->second != 0) {
        if (error != nullptr)
            *error = -it->second;
        return nullptr;
    }
    return std::make_unique<ScriptedUnit>(*this, unitNode);
}

std::unique_ptr<DeviceEventSource> ScriptedDeviceBus::watch()
{
    return std::make_unique<ScriptedEvents>(events, eventHandles);
}

} // namespace kxra::platform
