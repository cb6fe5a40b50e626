// The removal watch of a drive: the udev events a real unplug sends (recorded from the
// real-kernel lane) in the addresses of the device tree, and a drive that left before
// the watch began.

#include "platform/device_removal_watch.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_event_loop.h"
#include "platform/fake/scripted_device_bus.h"
#include "platform/linux/udev_event.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace kxra::platform;

namespace {

const std::string kUnit = "/dev/sda"; // the unplugged drive's user unit
const std::string kUsbDevice = "/sys/bus/usb/devices/1-1"; // its USB device, as the walk names it

// The events of udev_unplug.txt, as the Linux bus's event source makes them.
std::vector<DeviceEvent> recordedUnplug()
{
    std::ifstream in(std::string(KXRA_SOURCE_DIR) + "/tests/platform/fixtures/udev_unplug.txt");
    EXPECT_TRUE(in.good());
    const sysfs::SysfsTree tree("/sys");
    std::vector<DeviceEvent> events;
    std::map<std::string, std::string> properties;
    auto flush = [&] {
        if (properties.count("ACTION") == 0) {
            properties.clear();
            return;
        }
        const std::string& devPath = properties["DEVPATH"];
        const std::string sysPath = "/sys" + devPath;
        const std::string sysName = devPath.substr(devPath.rfind('/') + 1);
        events.push_back(deviceEventOf(UdevEventFields { properties["ACTION"], properties["SUBSYSTEM"],
                                           properties["DEVTYPE"], properties["DEVNAME"], sysPath, sysName },
            tree));
        properties.clear();
    };
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("UDEV", 0) == 0)
            flush();
        else if (line[0] != '#' && line.find('=') != std::string::npos)
            properties[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    flush();
    return events;
}

struct Fixture {
    Fixture()
        : loop(clock)
    {
        BlockUnitEntry unit;
        unit.devNode = kUnit;
        unit.usbDevicePath = kUsbDevice;
        bus.units.push_back(unit);
        ScriptedDeviceBus::Usb usb;
        usb.entry.sysPath = kUsbDevice;
        bus.usb.push_back(usb);
        bus.eventHandles = { WaitHandle { 7 } }; // for the loop to watch
    }
    std::unique_ptr<DeviceRemovalWatch> watch(const std::string& unitNode, const std::string& usbPath)
    {
        return std::make_unique<DeviceRemovalWatch>(bus, loop, unitNode, usbPath, [this] { ++removals; });
    }
    FakeClock clock;
    FakeEventLoop loop;
    ScriptedDeviceBus bus;
    int removals = 0;
};

TEST(UdevEvent, AUsbDeviceIsNamedAsTheWalkNamesItAndADiskByItsNode)
{
    const auto events = recordedUnplug();
    ASSERT_EQ(events.size(), 25u);
    std::vector<const DeviceEvent*> device, disk;
    for (const auto& e : events) {
        if (e.subsystem == "usb" && e.sysPath == kUsbDevice)
            device.push_back(&e);
        if (e.subsystem == "block" && e.devNode == kUnit)
            disk.push_back(&e);
    }
    ASSERT_EQ(device.size(), 2u) << "its unbind and its removal";
    EXPECT_EQ(device[1]->kind, DeviceEventKind::Removed);
    EXPECT_EQ(device[1]->devNode, "/dev/bus/usb/001/003");
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0]->kind, DeviceEventKind::Removed);
    EXPECT_EQ(disk[0]->sysPath,
        "/sys/devices/platform/vhci_hcd.0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda");
}

TEST(DeviceRemovalWatch, ARealUnplugEndsTheWatchOnceWhicheverAddressItHolds)
{
    struct Case {
        const char* what;
        std::string unitNode, usbPath;
        int removals;
    };
    const std::vector<Case> cases = {
        { "the unit and the USB device", kUnit, kUsbDevice, 1 },
        { "the unit only", kUnit, "", 1 },
        { "the USB device only (its link, not udev's folder)", "", kUsbDevice, 1 },
        { "another drive", "/dev/sdc", "/sys/bus/usb/devices/2-1", 0 },
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.removals == 0) { // another drive, still on the bus
            f.bus.units[0].devNode = c.unitNode;
            f.bus.usb[0].entry.sysPath = c.usbPath;
        }
        auto watch = f.watch(c.unitNode, c.usbPath);
        ASSERT_TRUE(watch->active());
        f.loop.advance(0);
        EXPECT_EQ(f.removals, 0) << c.what << ": on the bus when the watch began";
        for (const auto& e : recordedUnplug())
            f.bus.events.push_back(e);
        f.loop.signalReady();
        EXPECT_EQ(f.removals, c.removals) << c.what;
    }
}

TEST(DeviceRemovalWatch, ADriveThatLeftBeforeTheWatchBeganIsReportedOnTheLoopsFirstTurn)
{
    struct Case {
        const char* what;
        bool unitListed, usbListed;
        std::string unitNode, usbPath;
        int removals;
    };
    const std::vector<Case> cases = {
        { "both gone", false, false, kUnit, kUsbDevice, 1 },
        { "the USB device still there", false, true, kUnit, kUsbDevice, 0 },
        { "the unit still there", true, false, kUnit, kUsbDevice, 0 },
        { "the unit gone, no USB device named", false, true, kUnit, "", 1 },
        { "nothing named", false, false, "", "", 0 },
    };
    for (const Case& c : cases) {
        Fixture f;
        if (!c.unitListed)
            f.bus.units.clear();
        if (!c.usbListed)
            f.bus.usb.clear();
        auto watch = f.watch(c.unitNode, c.usbPath);
        EXPECT_EQ(f.removals, 0) << c.what << ": never inside the constructor";
        f.loop.advance(0);
        EXPECT_EQ(f.removals, c.removals) << c.what;
        // The removal's own events, arriving late, do not report it twice.
        for (const auto& e : recordedUnplug())
            f.bus.events.push_back(e);
        f.loop.signalReady();
        EXPECT_EQ(f.removals, c.unitNode.empty() ? 0 : 1) << c.what;
    }
}

} // namespace
