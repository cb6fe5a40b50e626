// The device-tree walk against recorded sysfs trees (fixtures/), and discovery on top.

#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "platform/linux/linux_device_bus.h"
#include "platform/linux/sysfs_parse.h"
#include "platform/linux/sysfs_walk.h"
#include "support/temp_dir.h"
#include "transport/hid_discovery.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kxra;
using namespace kxra::platform;

namespace {

constexpr std::uint16_t Vid = 0x0E5A;

std::string fixture(const std::string& name)
{
    return std::string(KXRA_SOURCE_DIR) + "/tests/transport/fixtures/" + name;
}

sysfs::SysfsTree tree(const std::string& name)
{
    return sysfs::SysfsTree(fixture(name), fixture(name) + "/mountinfo");
}

TEST(SysfsWalk, OneDriveWithTwoUnits)
{
    const auto t = tree("one_drive");
    const std::vector<UsbDeviceEntry> usb = t.usbDevices();
    ASSERT_EQ(usb.size(), 3u); // the drive, a keyboard, the root hub
    const UsbDeviceEntry& d = usb[0];
    EXPECT_EQ(d.portPath, "1-2");
    EXPECT_EQ(d.sysPath, fixture("one_drive") + "/bus/usb/devices/1-2");
    EXPECT_EQ(d.devNode, "/dev/bus/usb/001/005");
    EXPECT_EQ(d.vendorId, Vid);
    EXPECT_EQ(d.productId, 0x016D);
    EXPECT_EQ(d.serial, "KX00000000000042");
    EXPECT_EQ(d.manufacturerIndex, 1);
    EXPECT_EQ(d.serialIndex, 3);
    EXPECT_EQ(d.endpointCount, 2);
    EXPECT_EQ(d.secondPipeMaxPacket, 512);
    EXPECT_EQ(usb[1].endpointCount, 1); // the keyboard has one pipe
    EXPECT_EQ(usb[1].serial, "");

    const std::vector<BlockUnitEntry> units = t.blockUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].devNode, "/dev/sdb");
    EXPECT_EQ(units[0].lun, 0);
    EXPECT_FALSE(units[0].hasMedium);
    EXPECT_TRUE(units[0].mountPoints.empty());
    EXPECT_EQ(units[1].devNode, "/dev/sdc");
    EXPECT_EQ(units[1].lun, 1);
    EXPECT_EQ(units[1].major, 8u);
    EXPECT_EQ(units[1].minor, 32u);
    EXPECT_EQ(units[1].sectors, 30720u);
    EXPECT_EQ(units[1].partitions, std::vector<std::string> { "/dev/sdc1" });
    EXPECT_EQ(units[1].mountPoints, std::vector<std::string> { "/media/user/KESTREL MGMT" });
    EXPECT_EQ(units[1].usbDevicePath, d.sysPath);

    const std::vector<HidNodeEntry> hid = t.hidNodes();
    ASSERT_EQ(hid.size(), 1u);
    EXPECT_EQ(hid[0].devNode, "/dev/hidraw0");
    EXPECT_EQ(hid[0].vendorId, 0x046D);
}

TEST(SysfsWalk, DriveInHidModeAndMissingTree)
{
    const auto t = tree("hid_mode");
    const auto usb = t.usbDevices();
    ASSERT_FALSE(usb.empty());
    EXPECT_EQ(usb[1].productId, 0x018B);
    EXPECT_EQ(usb[1].secondPipeMaxPacket, 64);
    const auto hid = t.hidNodes();
    ASSERT_EQ(hid.size(), 2u);
    EXPECT_EQ(hid[1].devNode, "/dev/hidraw3");
    EXPECT_EQ(hid[1].productId, 0x018B);
    EXPECT_EQ(hid[1].serial, "SERIAL0000000001");
    EXPECT_EQ(hid[1].usbDevicePath, usb[1].sysPath);

    const sysfs::SysfsTree none("/nonexistent/sys", "/nonexistent/mountinfo");
    EXPECT_TRUE(none.usbDevices().empty());
    EXPECT_TRUE(none.blockUnits().empty());
}

// A bus that lists a recorded tree and answers string descriptors like the drive.
void loadTree(ScriptedDeviceBus& bus, const std::string& name)
{
    const auto t = tree(name);
    for (const UsbDeviceEntry& e : t.usbDevices()) {
        ScriptedDeviceBus::Usb d;
        d.entry = e;
        if (e.vendorId == Vid) {
            const bool hidPid = e.productId == 0x013E || e.productId == 0x016E || e.productId == 0x018B;
            const auto storagePid = static_cast<std::uint16_t>(hidPid ? e.productId - 1 : e.productId);
            d.strings[4] = ScriptedDeviceBus::stringDescriptor(
                ScriptedDeviceBus::identificationText(e.serial, Vid, storagePid));
            d.strings[5] = ScriptedDeviceBus::stringDescriptor("K");
            d.strings[6] = ScriptedDeviceBus::stringDescriptor("X");
            d.hidNodeAfterSwitch = "/dev/hidraw9";
        }
        bus.usb.push_back(d);
    }
    bus.hid = t.hidNodes();
    bus.units = t.blockUnits();
}

TEST(SysfsWalk, DiscoveryOnRecordedTrees)
{
    struct Case {
        const char* tree;
        int result;
        int count;
        const char* path;
        bool alreadyHid;
    };
    const Case cases[] = {
        { "one_drive", 0, 1, "/dev/hidraw9", false },
        { "two_drives", 15, 0, "", false },
        { "hid_mode", 0, 1, "/dev/hidraw3", true },
        { "wrong_serial", 3, 0, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        ScriptedDeviceBus bus;
        FakeClock clock;
        loadTree(bus, c.tree);
        transport::HidDiscovery discovery(bus, clock);
        transport::ProductTable models;
        ASSERT_TRUE(models.add(Vid, 0x013D, 0x013E) && models.add(Vid, 0x016D, 0x016E)
            && models.add(Vid, 0x018A, 0x018B));
        transport::HidDeviceList list;
        bool found = false;
        EXPECT_EQ(discovery.FindHIDDevice(list, models, found), c.result);
        EXPECT_EQ(list.count(), c.count);
        EXPECT_EQ(list.hidPath(0), c.path);
        EXPECT_EQ(list.alreadyHid(0), c.alreadyHid);
        EXPECT_EQ(found, c.count == 1);
    }
}

TEST(SysfsParse, DescriptorsMountsAndNames)
{
    // Two configurations; the second is active and has one endpoint of 64 bytes.
    const std::vector<std::uint8_t> raw { 18, 1, 0, 2, 0, 0, 0, 64, 0x5A, 0x0E, 0x6D, 0x01, 0, 1, 0, 0, 0,
        1, // device, no string indexes
        9, 2, 25, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 1, 8, 6, 0x50, 0, 7, 5, 0x81, 2, 0, 2, 0, //
        9, 2, 32, 0, 1, 2, 4, 0x80, 50, 9, 4, 0, 0, 2, 8, 6, 0x50, 0, 7, 5, 0x81, 2, 0, 2, 0, 7, 5, 0x02, 2,
        64, 0, 0 };
    auto s = sysfs::parseUsbDescriptors(raw, 2);
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.endpointCount, 2);
    EXPECT_EQ(s.secondPipeMaxPacket, 64);
    EXPECT_TRUE(s.hasStringIndexInConfiguration); // iConfiguration 4 of the active one
    s = sysfs::parseUsbDescriptors(raw, 1);
    EXPECT_EQ(s.endpointCount, 1);
    EXPECT_FALSE(s.hasStringIndexInConfiguration);
    // Cut in the middle of a descriptor: what is whole counts, nothing is read past the end.
    s = sysfs::parseUsbDescriptors(std::span(raw).first(raw.size() - 3), 2);
    EXPECT_EQ(s.endpointCount, 1);
    EXPECT_FALSE(sysfs::parseUsbDescriptors(std::span(raw).first(17), 1).valid);

    const auto mounts
        = sysfs::parseMountInfo("1 0 8:33 / /media/a\\040b rw - vfat /dev/sdc1 rw\nbroken line\n"
                                "2 0 x:y / /z rw - tmpfs t rw\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].minor, 33u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/a b");

    EXPECT_EQ(sysfs::lunOfScsiName("6:0:0:1"), 1);
    EXPECT_EQ(sysfs::lunOfScsiName("host6"), -1);
    EXPECT_EQ(sysfs::lunOfScsiName("6:0:0:"), -1);
    const auto u = sysfs::parseHidUevent("HID_ID=0003:00000E5A:0000013E\nHID_UNIQ=ABC\n");
    EXPECT_TRUE(u.hasId);
    EXPECT_EQ(u.productId, 0x013E);
    EXPECT_EQ(u.uniq, "ABC");
    EXPECT_FALSE(sysfs::parseHidUevent("HID_ID=0003:1FFFFFFFF:0\n").hasId);
}

TEST(Hidraw, ReadsAreNormalisedTo63ByteReports)
{
    std::array<std::uint8_t, 63> report {};
    std::vector<std::uint8_t> data(62);
    data[6] = 0x42; // status byte of the drive's report, before the id is put back
    EXPECT_EQ(normaliseHidRead(data, report), 63);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[7], 0x42);
    std::vector<std::uint8_t> numbered(63, 1);
    EXPECT_EQ(normaliseHidRead(numbered, report), 63);
    EXPECT_EQ(report[0], 1);
    std::vector<std::uint8_t> tooLong(64, 2);
    EXPECT_EQ(normaliseHidRead(tooLong, report), 63);
    EXPECT_EQ(normaliseHidRead(std::vector<std::uint8_t>(10), report), 10); // short: the channel's 5
}

TEST(LinuxDeviceBus, MissingNodesAnswerWithErrors)
{
    LinuxDeviceBus bus(fixture("one_drive"), fixture("one_drive") + "/mountinfo");
    EXPECT_EQ(bus.usbDevices().size(), 3u);
    EXPECT_NE(
        bus.scsiCommand("/nonexistent/sdz", std::array<std::uint8_t, 6> {}, DataDirection::None, {}, 1000)
            .openError,
        0);
    int error = 0;
    EXPECT_EQ(bus.openHid("/nonexistent/hidraw9", &error), nullptr);
    EXPECT_LT(error, 0);
    std::array<std::uint8_t, 18> desc {};
    EXPECT_LT(bus.usbGetDescriptor("/nonexistent/001/001", 1, 0, 0, desc, 1000), 0);
    EXPECT_EQ(bus.openUnitExclusive("/nonexistent/sdz", &error), nullptr);
}

} // namespace

namespace {

// The hidraw port on a FIFO standing in for the node: reads wait with poll() and give up
// on time; a 62-byte read (no report id from the kernel) comes back as the 63-byte report.
TEST(Hidraw, PortPollsAndNormalises)
{
    kxra::test::TempDir dir;
    const std::string fifo = (dir / "hidraw").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LinuxDeviceBus bus;
    int error = 0;
    auto port = bus.openHid(fifo, &error);
    ASSERT_NE(port, nullptr) << error;
    std::array<std::uint8_t, 63> report {};
    EXPECT_EQ(port->read(report, 20), 0); // nothing waiting: time-out

    std::vector<std::uint8_t> fromDrive(62, 0);
    fromDrive[6] = 9;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, fromDrive.data(), fromDrive.size()), 62);
    EXPECT_EQ(port->read(report, 1000), 63);
    EXPECT_EQ(report[7], 9);

    ASSERT_EQ(::write(writer, fromDrive.data(), fromDrive.size()), 62);
    EXPECT_EQ(port->flushInput(), 0);
    EXPECT_EQ(port->read(report, 20), 0); // flushed
    ::close(writer);
}

} // namespace
