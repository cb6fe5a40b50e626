#include "vdrive/virtual_bus.h"

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_volume.h"
#include "platform/calendar.h"
#include "platform/file.h"
#include "platform/folder_watch.h"

#include "vdrive/bus_entry.h"
#include "vdrive/bus_folder_variable.h"
#include "vdrive/regular_file.h"
#include "vdrive/system_format_program.h"
#include "vdrive/user_volume.h"
#include "vdrive/utf8_path.h"

#include "vdrive/bytes.h"
#include "vdrive/drive_access.h"
#include "vdrive/hid_report_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace kxra::vdrive {

namespace {

std::mutex g_faultMutex;
std::string g_fault;

} // namespace

void noteDriveFault(const std::string& what)
{
    const std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_fault.empty() && !what.empty())
        g_fault = what;
}

std::string takeDriveFault()
{
    const std::lock_guard<std::mutex> lock(g_faultMutex);
    return std::exchange(g_fault, {});
}

using namespace platform;

namespace {

struct Address {
    std::string serial;
    std::string suffix; // "usb", "0", "1", "hid", "0p1" ...
};

std::optional<Address> parseAddress(const std::string& node)
{
    const std::string prefix = kVirtualPrefix;
    if (node.rfind(prefix, 0) != 0)
        return std::nullopt;
    std::string rest = node.substr(prefix.size());
    auto colon = rest.find(':');
    Address a;
    a.serial = rest.substr(0, colon);
    if (colon != std::string::npos)
        a.suffix = rest.substr(colon + 1);
    if (a.serial.empty())
        return std::nullopt;
    return a;
}

struct Plugged {
    std::string serial;
    DrivePaths paths;
    DriveState state;
};

std::vector<Plugged> pluggedDrives(const std::filesystem::path& folder)
{
    std::vector<Plugged> drives;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.')
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto paths = resolveBusEntry(folder, name);
        if (!paths)
            continue;
        auto state = loadState(*paths, nullptr); // a drive that cannot be read is not listed
        if (!state || state->serial != name)
            continue;
        drives.push_back({ name, *paths, std::move(*state) });
    }
    return drives;
}

bool hasFirstPartition(const DrivePaths& paths, int unit = 0)
{
    return firstPartition(paths.image(unit)).has_value();
}

ScsiOutcome outcomeOf(const DriveCommandResult& r, DataDirection direction, std::span<std::uint8_t> data)
{
    ScsiOutcome o;
    o.resid = static_cast<std::int32_t>(data.size());
    switch (r.delivery) {
    case Delivery::NoDevice:
        o.openError = ENODEV;
        return o;
    case Delivery::Unplugged:
        o.hostStatus = 1; // DID_NO_CONNECT
        o.info = 1;
        return o;
    case Delivery::Dropped:
        o.hostStatus = 3; // DID_TIME_OUT
        o.info = 1;
        return o;
    case Delivery::BrokenState:
    case Delivery::Failed:
    case Delivery::Answered:
        break;
    }
    CommandReply reply = r.reply;
    if (r.delivery == Delivery::BrokenState) {
        noteDriveFault(r.error);
        reply = refuse(sense::kInternalFailure);
    }
    o.status = reply.status;
    if (!reply.good()) {
        auto s = reply.senseBytes();
        std::copy(s.begin(), s.end(), o.sense.begin());
        o.senseLength = 18;
        o.driverStatus = 8; // DRIVER_SENSE
        o.info = 1;
        return o;
    }
    if (direction == DataDirection::In) {
        std::size_t n = std::min(reply.data.size(), data.size());
        std::copy(reply.data.begin(), reply.data.begin() + static_cast<long>(n), data.begin());
        o.resid = static_cast<std::int32_t>(data.size() - n);
    } else {
        o.resid = 0;
    }
    return o;
}

ScsiOutcome runOnUnit(const std::filesystem::path& folder, const std::string& unitNode,
    std::span<const std::uint8_t> cdb, DataDirection direction, std::span<std::uint8_t> data)
{
    auto a = parseAddress(unitNode);
    ScsiOutcome o;
    if (!a || (a->suffix != "0" && a->suffix != "1")) {
        o.openError = ENOENT;
        return o;
    }
    auto paths = resolveBusEntry(folder, a->serial);
    if (!paths) {
        o.openError = ENOENT;
        return o;
    }
    int unit = a->suffix == "0" ? 0 : 1;
    std::span<const std::uint8_t> out;
    std::size_t inLength = 0;
    if (direction == DataDirection::Out)
        out = data;
    else if (direction == DataDirection::In)
        inLength = data.size();
    if (direction == DataDirection::In)
        std::fill(data.begin(), data.end(), 0);
    auto r = runDriveCommand(*paths, unit, cdb, direction, out, inLength);
    return outcomeOf(r, direction, data);
}

// The hidraw stand-in: the drive's report channel, present while the drive is plugged in
// its HID personality.
class VirtualHidPort : public HidPort {
public:
    VirtualHidPort(std::filesystem::path folder, std::string serial)
        : m_folder(std::move(folder))
        , m_serial(std::move(serial))
        , m_channel([this](std::span<const std::uint8_t> cdb, DataDirection dir,
                        std::span<const std::uint8_t> out, std::size_t inLength) {
            auto paths = resolveBusEntry(m_folder, m_serial);
            if (!paths)
                return DriveCommandResult {};
            auto result = runDriveCommand(*paths, -1, cdb, dir, out, inLength);
            if (result.delivery == Delivery::BrokenState)
                noteDriveFault(result.error);
            return result;
        })
    {
    }

    int write(std::span<const std::uint8_t> report) override
    {
        if (report.size() != 63)
            return -EINVAL;
        if (!present())
            return -ENODEV;
        m_channel.receive(report.first<63>());
        return m_channel.gone() ? -ENODEV : 63;
    }

    int read(std::span<std::uint8_t> report, unsigned /*timeoutMs*/) override
    {
        if (report.size() < 63)
            return -EINVAL;
        if (!m_channel.hasReport()) // nothing will come: the drive answers at once
            return (m_channel.gone() || !present()) ? -ENODEV : 0;
        const HidReport r = m_channel.takeReport();
        std::copy(r.begin(), r.end(), report.begin());
        return 63;
    }

    int flushInput() override
    {
        if (!present())
            return -ENODEV;
        m_channel.clear();
        return 0;
    }

private:
    bool present()
    {
        if (m_channel.gone())
            return false;
        auto paths = resolveBusEntry(m_folder, m_serial);
        if (!paths)
            return false;
        auto state = loadState(*paths, nullptr);
        return state && state->hidMode;
    }

    std::filesystem::path m_folder;
    std::string m_serial;
    HidReportChannel m_channel;
};

class VirtualExclusiveUnit : public DeviceBus::ExclusiveUnit {
public:
    VirtualExclusiveUnit(std::filesystem::path folder, std::string node, platform::File lock)
        : m_folder(std::move(folder))
        , m_node(std::move(node))
        , m_lock(std::move(lock))
    {
    }
    ~VirtualExclusiveUnit() override { m_lock.unlock(); }
    ScsiOutcome scsiCommand(std::span<const std::uint8_t> cdb, DataDirection direction,
        std::span<std::uint8_t> data, unsigned /*timeoutMs*/) override
    {
        return runOnUnit(m_folder, m_node, cdb, direction, data);
    }

private:
    std::filesystem::path m_folder;
    std::string m_node;
    platform::File m_lock;
};

// Arrivals and removals: the bus folder watched, each wake-up compared with the
// entries seen before.
class VirtualEventSource : public DeviceEventSource {
public:
    explicit VirtualEventSource(std::filesystem::path folder)
        : m_folder(std::move(folder))
        , m_watch(platform::watchFolder(m_folder.string()))
    {
        m_seen = snapshot();
    }
    std::vector<platform::WaitHandle> waitHandles() const override
    {
        if (!m_watch)
            return {};
        return { m_watch->handle() };
    }

    std::optional<DeviceEvent> next(unsigned timeoutMs) override
    {
        if (m_pending.empty() && m_watch && m_watch->waitForChange(timeoutMs))
            compare();
        if (m_pending.empty())
            return std::nullopt;
        DeviceEvent e = m_pending.front();
        m_pending.pop_front();
        return e;
    }

private:
    using Snapshot = std::map<std::string, std::string>; // serial -> entry text
    Snapshot snapshot() const
    {
        Snapshot s;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
            std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            auto text = readRegularFile(entry.path(), kMaxBusEntryBytes);
            if (text && parseBusEntry(*text))
                s[name] = *text;
        }
        return s;
    }
    void emit(DeviceEventKind kind, const std::string& serial, const std::string& text)
    {
        const std::string base = std::string(kVirtualPrefix) + serial;
        const bool hid = text.find("mode=hid") != std::string::npos;
        std::vector<DeviceEvent> children;
        if (hid) {
            children.push_back({ kind, "hidraw", base + ":hid", base + ":hid" });
        } else {
            children.push_back({ kind, "block", base + ":0", base + ":0" });
            children.push_back({ kind, "block", base + ":1", base + ":1" });
        }
        DeviceEvent usb { kind, "usb", base + ":usb", base };
        if (kind == DeviceEventKind::Added) {
            m_pending.push_back(usb);
            m_pending.insert(m_pending.end(), children.begin(), children.end());
        } else {
            m_pending.insert(m_pending.end(), children.begin(), children.end());
            m_pending.push_back(usb);
        }
    }
    void compare()
    {
        Snapshot now = snapshot();
        for (const auto& [serial, text] : m_seen) {
            auto it = now.find(serial);
            if (it == now.end())
                emit(DeviceEventKind::Removed, serial, text);
        }
        for (const auto& [serial, text] : now) {
            auto it = m_seen.find(serial);
            if (it == m_seen.end()) {
                emit(DeviceEventKind::Added, serial, text);
            } else if (it->second != text) {
                bool modeChanged = (it->second.find("mode=hid") == std::string::npos)
                    != (text.find("mode=hid") == std::string::npos);
                if (modeChanged) { // the device re-enumerates with its other personality
                    emit(DeviceEventKind::Removed, serial, it->second);
                    emit(DeviceEventKind::Added, serial, text);
                } else {
                    const std::string unit = std::string(kVirtualPrefix) + serial + ":0";
                    m_pending.push_back({ DeviceEventKind::Changed, "block", unit, unit });
                }
            }
        }
        m_seen = std::move(now);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<platform::FolderWatch> m_watch;
    Snapshot m_seen;
    std::deque<DeviceEvent> m_pending;
};

} // namespace

VirtualDeviceBus::VirtualDeviceBus(std::filesystem::path busFolder)
    : m_folder(std::move(busFolder))
{
}

std::unique_ptr<VirtualDeviceBus> makeVirtualBusFromEnvironment()
{
    const auto folder = virtualBusFolderFromEnvironment();
    if (!folder)
        return nullptr;
    return std::make_unique<VirtualDeviceBus>(*folder);
}

std::vector<UsbDeviceEntry> VirtualDeviceBus::usbDevices()
{
    std::vector<UsbDeviceEntry> out;
    for (const auto& d : pluggedDrives(m_folder)) {
        UsbDeviceEntry e;
        e.sysPath = kVirtualPrefix + d.serial;
        e.devNode = e.sysPath + ":usb";
        e.portPath = "vbus-" + d.serial;
        e.vendorId = d.state.vendorId;
        e.productId = d.state.presentPid();
        e.serial = d.state.serial;
        e.manufacturerIndex = 1;
        e.productIndex = 2;
        e.serialIndex = 3;
        e.endpointCount = 2;
        e.secondPipeMaxPacket = d.state.hidMode ? 64 : 512;
        e.isVirtual = true;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<BlockUnitEntry> VirtualDeviceBus::blockUnits()
{
    std::vector<BlockUnitEntry> out;
    for (const auto& d : pluggedDrives(m_folder)) {
        for (int unit = 0; unit < 2; ++unit) {
            BlockUnitEntry b;
            b.devNode = kVirtualPrefix + d.serial + ":" + std::to_string(unit);
            b.usbDevicePath = kVirtualPrefix + d.serial;
            b.lun = unit;
            b.hasMedium = d.state.unitHasMedium(unit);
            b.sectors = b.hasMedium ? d.state.areas[unit].sectors : 0;
            if (b.hasMedium) {
                if (hasFirstPartition(d.paths, unit))
                    b.partitions.push_back(b.devNode + "p1");
                if (unit == 1)
                    b.mountPoints.push_back(d.paths.manage().string());
            }
            // The user unit's folder is its mount point while its files are copied out,
            // also after the area closed under a refused unmount (as a kernel keeps a
            // mount that outlived its medium).
            if (unit == 0 && userVolumeMounted(d.paths))
                b.mountPoints.push_back(d.paths.volume().string());
            out.push_back(std::move(b));
        }
    }
    return out;
}

std::vector<HidNodeEntry> VirtualDeviceBus::hidNodes()
{
    std::vector<HidNodeEntry> out;
    for (const auto& d : pluggedDrives(m_folder)) {
        if (!d.state.hidMode)
            continue;
        HidNodeEntry h;
        h.devNode = kVirtualPrefix + d.serial + ":hid";
        h.usbDevicePath = kVirtualPrefix + d.serial;
        h.vendorId = d.state.vendorId;
        h.productId = d.state.hidPid;
        h.serial = d.state.serial;
        out.push_back(std::move(h));
    }
    return out;
}

ScsiOutcome VirtualDeviceBus::scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned /*timeoutMs*/)
{
    return runOnUnit(m_folder, unitNode, cdb, direction, data);
}

int VirtualDeviceBus::usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t /*language*/, std::span<std::uint8_t> out, unsigned /*timeoutMs*/)
{
    auto a = parseAddress(usbDevNode);
    if (!a || a->suffix != "usb")
        return -ENOENT;
    auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return -ENODEV;
    const DescriptorAnswer answer = answerDescriptorRequest(*paths, type, index);
    if (answer.error != 0)
        return answer.error;
    const auto& d = answer.descriptor;
    if (d.empty())
        return -EPIPE;
    std::size_t n = std::min(d.size(), out.size());
    std::copy(d.begin(), d.begin() + static_cast<long>(n), out.begin());
    return static_cast<int>(n);
}

std::unique_ptr<HidPort> VirtualDeviceBus::openHid(const std::string& hidNode, int* error)
{
    auto a = parseAddress(hidNode);
    auto fail = [&](int e) -> std::unique_ptr<HidPort> {
        if (error)
            *error = -e;
        return nullptr;
    };
    if (!a || a->suffix != "hid")
        return fail(ENOENT);
    auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return fail(ENOENT);
    auto state = loadState(*paths, nullptr);
    if (!state || !state->hidMode)
        return fail(ENOENT);
    if (error)
        *error = 0;
    return std::make_unique<VirtualHidPort>(m_folder, a->serial);
}

std::unique_ptr<DeviceBus::ExclusiveUnit> VirtualDeviceBus::openUnitExclusive(
    const std::string& unitNode, int* error)
{
    auto a = parseAddress(unitNode);
    auto fail = [&](int e) -> std::unique_ptr<ExclusiveUnit> {
        if (error)
            *error = -e;
        return nullptr;
    };
    if (!a || (a->suffix != "0" && a->suffix != "1"))
        return fail(ENOENT);
    auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return fail(ENOENT);
    auto state = loadState(*paths, nullptr);
    if (!state)
        return fail(ENODEV);
    std::filesystem::path lockPath = paths->dir / ("exclusive" + a->suffix);
    int code = 0;
    platform::File lock = platform::File::open(lockPath.string(),
        platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite,
            .create = platform::FileOpen::Create::IfMissing },
        &code);
    if (!lock.valid())
        return fail(code);
    if (lock.tryLock(platform::FileLockKind::Exclusive) != 0)
        return fail(EBUSY);
    if (error)
        *error = 0;
    return std::make_unique<VirtualExclusiveUnit>(m_folder, unitNode, std::move(lock));
}

// --- formatting ---

std::optional<DeviceBus::FormatTarget> VirtualDeviceBus::formatTarget(const std::string& partitionNode)
{
    auto a = parseAddress(partitionNode);
    if (!a || (a->suffix != "0p1" && a->suffix != "1p1"))
        return std::nullopt;
    auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return std::nullopt;
    const int unit = a->suffix[0] - '0';
    const std::filesystem::path image = paths->image(unit);
    const auto part = firstPartition(image);
    if (!part)
        return std::nullopt;
    return FormatTarget { image.string(), part->start, part->count };
}

bool VirtualDeviceBus::formatsItsOwnPartitions(const std::string& unitNode)
{
    if (systemFormatProgramTakesImages())
        return false;
    const auto a = parseAddress(unitNode);
    std::string letter;
    return a && (a->suffix == "0" || a->suffix == "1") && resolveBusEntry(m_folder, a->serial).has_value()
        && unitDriveLetter(unitNode, letter) != 0;
}

int VirtualDeviceBus::unitDriveLetter(const std::string& unitNode, std::string& letter)
{
    const auto a = parseAddress(unitNode);
    if (!a || (a->suffix != "0" && a->suffix != "1"))
        return -ENODEV;
    const auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return -ENODEV;
    const std::string found = driveLetterOfFolder(a->suffix == "0" ? paths->volume() : paths->manage());
    if (found.empty())
        return -ENOENT;
    letter = found;
    return 0;
}

int VirtualDeviceBus::formatPartition(const std::string& partitionNode, int fatBits, std::string_view label)
{
    const auto a = parseAddress(partitionNode);
    if (!a || (a->suffix != "0p1" && a->suffix != "1p1"))
        return -ENODEV;
    const auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return -ENODEV;
    DriveLock lock(*paths);
    const std::filesystem::path image = paths->image(a->suffix[0] - '0');
    const auto part = firstPartition(image);
    if (!lock.locked() || !part || part->start > 0xFFFF'FFFFull)
        return -EIO;
    format::FatImageSink sink(utf8Path(image));
    std::string error;
    auto volume = format::FatVolume::open(sink, static_cast<std::uint32_t>(part->start), part->count, &error);
    if (!volume) {
        noteDriveFault("the partition to format holds no file system: " + error);
        return -EIO;
    }
    // The file system written before the format pass decides its type; asked for another,
    // the format refuses as the system's program refuses a type that does not fit.
    if (static_cast<int>(volume->type()) != fatBits)
        return -EINVAL;
    const auto now = platform::localCalendarTime(std::time(nullptr));
    const format::FatDateTime when = now ? format::FatDateTime { now->tm_year + 1900, now->tm_mon + 1,
        now->tm_mday, now->tm_hour, now->tm_min, now->tm_sec }
                                         : format::FatDateTime {};
    if (!volume->format(label, when, &error)) {
        noteDriveFault("the partition cannot be formatted: " + error);
        return -EIO;
    }
    return 0;
}

std::unique_ptr<DeviceEventSource> VirtualDeviceBus::watch()
{
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    return std::make_unique<VirtualEventSource>(m_folder);
}

namespace {

// The drive of a unit address "vbus:SERIAL:0|1" that is plugged in its storage personality.
// The drive folder of a storage unit's node and the unit it names (0 user, 1 management).
std::optional<std::pair<DrivePaths, int>> storageUnit(
    const std::filesystem::path& folder, const std::string& unitNode)
{
    auto a = parseAddress(unitNode);
    if (!a || (a->suffix != "0" && a->suffix != "1"))
        return std::nullopt;
    auto paths = resolveBusEntry(folder, a->serial);
    if (!paths)
        return std::nullopt;
    return std::make_pair(std::move(*paths), a->suffix == "0" ? 0 : 1);
}

std::optional<std::pair<DrivePaths, DriveState>> storageDrive(
    const std::filesystem::path& folder, const std::string& unitNode, int& unit)
{
    auto found = storageUnit(folder, unitNode);
    if (!found)
        return std::nullopt;
    auto state = loadState(found->first, nullptr);
    if (!state)
        return std::nullopt;
    unit = found->second;
    return std::make_pair(std::move(found->first), std::move(*state));
}

} // namespace

int VirtualDeviceBus::unmountUnit(const std::string& unitNode)
{
    const auto found = storageUnit(m_folder, unitNode);
    if (!found)
        return -ENODEV;
    const DrivePaths* paths = &found->first;
    DriveLock lock(*paths);
    auto state = loadState(*paths, nullptr);
    if (!state)
        return -ENODEV;
    if (found->second == 1)
        return 0; // the management unit's folder stands for itself
    recoverUserVolume(*paths);
    std::string error;
    int errorNumber = EBUSY;
    // Files that cannot be stored as they are keep the unit mounted, like a busy volume.
    if (unmountUserVolume(*paths, &error, &errorNumber))
        return 0;
    noteDriveFault(error);
    return -errorNumber;
}

int VirtualDeviceBus::mountUnit(const std::string& unitNode, std::string& mountPoint)
{
    const auto found = storageUnit(m_folder, unitNode);
    if (!found)
        return -ENODEV;
    const DrivePaths* paths = &found->first;
    DriveLock lock(*paths);
    auto state = loadState(*paths, nullptr);
    if (!state)
        return -ENODEV;
    const int unit = found->second;
    if (!state->unitHasMedium(unit))
        return -platform::kErrorNoMedium;
    std::error_code ec;
    if (unit == 1) {
        std::filesystem::create_directories(paths->manage(), ec);
        if (ec)
            return -EIO;
        mountPoint = paths->manage().string();
        return 0;
    }
    recoverUserVolume(*paths);
    std::string error;
    if (!mountUserVolume(*paths, &error)) {
        noteDriveFault(error);
        return -ENOENT; // no file system on the unit, as the disk service says it
    }
    mountPoint = paths->volume().string();
    return 0;
}

int VirtualDeviceBus::makeFolderOnUnit(const std::string& unitNode, const std::string& folder)
{
    auto a = parseAddress(unitNode);
    if (!a || (a->suffix != "0" && a->suffix != "1"))
        return -ENODEV;
    // The management unit is read-only to the host, as on the real drive; its folder
    // is writable only for kxra-vdrive, which fills it.
    if (a->suffix == "1")
        return -EROFS;
    return DeviceBus::makeFolderOnUnit(unitNode, folder);
}

int VirtualDeviceBus::rereadPartitions(const std::string& unitNode)
{
    int unit = 0;
    return storageDrive(m_folder, unitNode, unit) ? 0 : -ENODEV;
}

int VirtualDeviceBus::powerOffDrive(const std::string& usbDevicePath)
{
    auto a = parseAddress(usbDevicePath);
    if (!a || !a->suffix.empty())
        return -ENODEV;
    auto paths = resolveBusEntry(m_folder, a->serial);
    if (!paths)
        return -ENODEV;
    std::string error;
    return unplugDrive(*paths, &error) ? 0 : -EIO;
}

} // namespace kxra::vdrive
