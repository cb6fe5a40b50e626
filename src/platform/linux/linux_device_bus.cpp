#include "platform/linux/linux_device_bus.h"

#include "platform/system_device_bus.h"

#include "platform/linux/mount_table.h"

#include "platform/linux/sg_io_exchange.h"
#include "platform/linux/udev_event.h"
#include "platform/linux/udisks2_client.h"
#include "platform/linux/unique_fd.h"
#include "platform/linux/usbfs_control.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <libudev.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace kxra::platform {

static_assert(
    kErrorNoMedium == ENOMEDIUM, "the bus reports the kernel's own code for a unit without a medium");

namespace {

constexpr std::size_t ReportSize = 63;

class HidrawPort : public HidPort {
public:
    explicit HidrawPort(int fd)
        : m_fd(fd)
    {
    }

    int write(std::span<const std::uint8_t> report) override
    {
        // Byte 0 is the report id (0 for the drive): hidraw takes the 63 bytes as they are.
        for (;;) {
            const ssize_t n = ::write(m_fd.get(), report.data(), report.size());
            if (n >= 0)
                return static_cast<int>(n);
            if (errno != EINTR)
                return -errno;
        }
    }

    int read(std::span<std::uint8_t> report, unsigned timeoutMs) override
    {
        const int waited = pollIn(static_cast<int>(std::min<unsigned>(timeoutMs, 0x7FFFFFFF)));
        if (waited <= 0)
            return waited;
        std::uint8_t buf[128];
        ssize_t n;
        do {
            n = ::read(m_fd.get(), buf, sizeof buf);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno == EIO ? -ENODEV : -errno;
        return normaliseHidRead(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), report);
    }

    int flushInput() override
    {
        // Drains what waits now; a bounded loop so a chattering device cannot hold us.
        for (int i = 0; i < 256; ++i) {
            const int waited = pollIn(0);
            if (waited < 0)
                return waited;
            if (waited == 0)
                return 0;
            std::uint8_t buf[128];
            if (::read(m_fd.get(), buf, sizeof buf) < 0 && errno != EINTR && errno != EAGAIN)
                return -errno;
        }
        return 0;
    }

private:
    // 1 readable, 0 time-out, -errno (-ENODEV when unplugged).
    int pollIn(int timeoutMs)
    {
        pollfd p { m_fd.get(), POLLIN, 0 };
        for (;;) {
            const int r = ::poll(&p, 1, timeoutMs);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -errno;
            if (r == 0)
                return 0;
            if ((p.revents & POLLIN) != 0)
                return 1;
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return -ENODEV;
            return 0;
        }
    }
    UniqueFd m_fd;
};

class LinuxExclusiveUnit : public DeviceBus::ExclusiveUnit {
public:
    explicit LinuxExclusiveUnit(int fd)
        : m_fd(fd)
    {
    }
    ScsiOutcome scsiCommand(std::span<const std::uint8_t> cdb, DataDirection direction,
        std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        return linux_impl::sgIoExchange(m_fd.get(), cdb, direction, data, timeoutMs);
    }

private:
    UniqueFd m_fd;
};

class UdevEvents : public DeviceEventSource {
public:
    explicit UdevEvents(sysfs::SysfsTree tree)
        : m_tree(std::move(tree))
    {
        m_udev = udev_new();
        if (m_udev == nullptr)
            return;
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        if (m_monitor == nullptr)
            return;
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk");
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            udev_monitor_unref(m_monitor);
            m_monitor = nullptr;
        }
    }
    ~UdevEvents() override
    {
        if (m_monitor != nullptr)
            udev_monitor_unref(m_monitor);
        if (m_udev != nullptr)
            udev_unref(m_udev);
    }
    std::vector<WaitHandle> waitHandles() const override
    {
        if (m_monitor == nullptr)
            return {};
        return { WaitHandle { udev_monitor_get_fd(m_monitor) } };
    }
    std::optional<DeviceEvent> next(unsigned timeoutMs) override
    {
        if (m_monitor == nullptr)
            return std::nullopt;
        pollfd p { udev_monitor_get_fd(m_monitor), POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(std::min<unsigned>(timeoutMs, 0x7FFFFFFF))) <= 0)
            return std::nullopt;
        udev_device* d = udev_monitor_receive_device(m_monitor);
        if (d == nullptr)
            return std::nullopt;
        auto text = [](const char* s) { return s != nullptr ? std::string_view(s) : std::string_view(); };
        DeviceEvent e = deviceEventOf(
            UdevEventFields { text(udev_device_get_action(d)), text(udev_device_get_subsystem(d)),
                text(udev_device_get_devtype(d)), text(udev_device_get_devnode(d)),
                text(udev_device_get_syspath(d)), text(udev_device_get_sysname(d)) },
            m_tree);
        udev_device_unref(d);
        return e;
    }

private:
    sysfs::SysfsTree m_tree;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace

int normaliseHidRead(std::span<const std::uint8_t> got, std::span<std::uint8_t> report)
{
    const std::size_t room = std::min(report.size(), ReportSize);
    if (got.size() == ReportSize - 1 && room == ReportSize) {
        report[0] = 0; // device without numbered reports: the kernel drops the id byte
        std::copy(got.begin(), got.end(), report.begin() + 1);
        return static_cast<int>(ReportSize);
    }
    const std::size_t n = std::min(got.size(), room);
    std::copy_n(got.begin(), n, report.begin());
    return static_cast<int>(n);
}

LinuxDeviceBus::LinuxDeviceBus(std::string sysRoot, std::string mountInfo, std::string udisksBus)
    : m_tree(std::move(sysRoot), std::move(mountInfo))
    , m_udisksBus(std::move(udisksBus))
{
}

LinuxDeviceBus::~LinuxDeviceBus() = default;

Udisks2Client& LinuxDeviceBus::udisks()
{
    // Made on first use: the D-Bus connection needs the application object.
    if (!m_udisks)
        m_udisks = std::make_unique<Udisks2Client>(m_udisksBus);
    return *m_udisks;
}

int LinuxDeviceBus::unmountUnit(const std::string& unitNode)
{
    const int unmounted = udisks().unmountUnit(unitNode);
    // Without the disk service (a server, a minimal system) the kernel is asked directly.
    return unmounted == -ENOSYS ? unmountMountsOf(unitNode) : unmounted;
}

int LinuxDeviceBus::mountUnit(const std::string& unitNode, std::string& mountPoint)
{
    return udisks().mountUnit(unitNode, mountPoint);
}

int LinuxDeviceBus::powerOffDrive(const std::string& usbDevicePath)
{
    std::vector<std::string> nodes;
    for (const auto& unit : m_tree.blockUnits())
        if (unit.usbDevicePath == usbDevicePath)
            nodes.push_back(unit.devNode);
    if (nodes.empty())
        return -ENODEV;
    return udisks().powerOff(nodes);
}

int LinuxDeviceBus::checkMedium(const std::string& unitNode)
{
    {
        const UniqueFd fd(::open(unitNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.valid())
            return 0;
    }
    if (errno != EACCES && errno != EPERM)
        return -errno;
    return udisks().rescan(unitNode);
}

int LinuxDeviceBus::rereadPartitions(const std::string& unitNode)
{
    {
        const UniqueFd fd(::open(unitNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            return -errno;
        if (::ioctl(fd.get(), BLKRRPART) != 0)
            return -errno;
    }
    // udev creates the partition nodes after the kernel announced them.
    for (int i = 0; i < 50; ++i) {
        for (const auto& unit : m_tree.blockUnits()) {
            if (unit.devNode != unitNode)
                continue;
            bool ready = !unit.partitions.empty();
            for (const auto& p : unit.partitions)
                ready = ready && ::access(p.c_str(), F_OK) == 0;
            if (ready)
                return 0;
        }
        const timespec slice { 0, 100 * 1000 * 1000 };
        ::nanosleep(&slice, nullptr);
    }
    return -ETIMEDOUT;
}

std::vector<UsbDeviceEntry> LinuxDeviceBus::usbDevices()
{
    return m_tree.usbDevices();
}
std::vector<BlockUnitEntry> LinuxDeviceBus::blockUnits()
{
    return m_tree.blockUnits();
}
std::vector<HidNodeEntry> LinuxDeviceBus::hidNodes()
{
    return m_tree.hidNodes();
}

ScsiOutcome LinuxDeviceBus::scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    return linux_impl::sgIoOnNode(unitNode, cdb, direction, data, timeoutMs);
}

int LinuxDeviceBus::usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs)
{
    return linux_impl::usbfsGetDescriptor(usbDevNode, type, index, language, out, timeoutMs);
}

std::unique_ptr<HidPort> LinuxDeviceBus::openHid(const std::string& hidNode, int* error)
{
    const int fd = ::open(hidNode.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = -errno;
        return nullptr;
    }
    return std::make_unique<HidrawPort>(fd);
}

std::unique_ptr<DeviceBus::ExclusiveUnit> LinuxDeviceBus::openUnitExclusive(
    const std::string& unitNode, int* error)
{
    // O_EXCL on a block device: refused (EBUSY) while mounted or held by another opener.
    const int fd = ::open(unitNode.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = -errno;
        return nullptr;
    }
    return std::make_unique<LinuxExclusiveUnit>(fd);
}

std::unique_ptr<DeviceEventSource> LinuxDeviceBus::watch()
{
    return std::make_unique<UdevEvents>(m_tree);
}

std::optional<DeviceBus::StorageNumber> LinuxDeviceBus::storageNumber(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    dev_t whole = st.st_rdev;
    StorageNumber number;
    if (udev* context = udev_new()) {
        if (udev_device* d = udev_device_new_from_devnum(context, 'b', st.st_rdev)) {
            const char* type = udev_device_get_devtype(d);
            if (type != nullptr && std::string(type) == "partition") {
                if (const char* n = udev_device_get_sysattr_value(d, "partition"))
                    number.partitionNumber = static_cast<std::uint32_t>(std::strtoul(n, nullptr, 10));
                if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(d, "block", "disk"))
                    whole = udev_device_get_devnum(parent);
            }
            udev_device_unref(d);
        }
        udev_unref(context);
    }
    number.deviceNumber = major(whole) << 20 | (minor(whole) & 0xFFFFF);
    return number;
}

std::unique_ptr<DeviceBus> openSystemDeviceBus()
{
    return std::make_unique<LinuxDeviceBus>();
}

} // namespace kxra::platform
