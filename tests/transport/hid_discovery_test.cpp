// Finding the drive's HID personality on a scripted USB tree.

#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "transport/hid_discovery.h"

#include <gtest/gtest.h>

using namespace kxra;
using namespace kxra::transport;

namespace {

constexpr std::uint16_t Vid = 0x0E5A; // test vendor id

ProductTable models()
{
    ProductTable t;
    EXPECT_TRUE(t.add(Vid, 0x013D, 0x013E) && t.add(Vid, 0x016D, 0x016E) && t.add(Vid, 0x018A, 0x018B));
    return t;
}

HidSerial serialOf(const std::string& text)
{
    return serialLowBytes(text);
}

TEST(HidLayouts, ProductTableAndDeviceListOffsets)
{
    const ProductTable t = models();
    EXPECT_EQ(t.bytes[0], 3);
    EXPECT_EQ(t.bytes[1], 0x3E); // HID product of model 0, low byte first
    EXPECT_EQ(t.bytes[3], 0x5A);
    EXPECT_EQ(t.bytes[41], 0x3D); // storage product of model 0
    EXPECT_EQ(t.bytes[49], 0x8A); // storage product of model 2 at 41 + 8

    HidDeviceList list;
    list.setPresent(15, 0x1234, 0x5678);
    list.setStorage(15, 0x1234, 0x5677);
    list.setHidPath(15, std::string(2000, 'p'));
    list.setSerial(15, serialOf("ABCDEFGHIJKLMNOP"));
    list.setAlreadyHid(15, true);
    list.setFullSpeed(15, true);
    EXPECT_EQ(list.bytes[1 + 60], 0x78);
    EXPECT_EQ(list.bytes[65 + 60 + 2], 0x34);
    EXPECT_EQ(list.hidPath(15).size(), 1023u); // zero-terminated within its 1,024 bytes
    EXPECT_EQ(list.bytes[16513 + 33 * 15], 'A');
    EXPECT_EQ(list.bytes[17041 + 15], 1);
    EXPECT_EQ(list.bytes[17072], 1);
}

TEST(HidLayouts, IdentificationString)
{
    using Bus = platform::ScriptedDeviceBus;
    const auto good = Bus::stringDescriptor(Bus::identificationText("0123456789ABCDEF", 0x0E5A, 0x013D));
    auto id = parseIdentificationString(good, static_cast<int>(good.size()));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serial, serialOf("0123456789ABCDEF"));
    EXPECT_EQ(id->storageVendorId, 0x0E5A);
    EXPECT_EQ(id->storageProductId, 0x013D);

    EXPECT_FALSE(parseIdentificationString(good, static_cast<int>(good.size()) - 2)); // length byte disagrees
    auto notU3 = Bus::stringDescriptor("U4 v10123456789ABCDEF0E5A013D");
    EXPECT_FALSE(parseIdentificationString(notU3, static_cast<int>(notU3.size())));
    auto badHex = Bus::stringDescriptor("U3 v10123456789ABCDEF0E5Z013D");
    EXPECT_FALSE(parseIdentificationString(badHex, static_cast<int>(badHex.size())));
    auto tooShort = Bus::stringDescriptor("U3 v1");
    EXPECT_FALSE(parseIdentificationString(tooShort, static_cast<int>(tooShort.size())));
    auto wrongType = good;
    wrongType[1] = 2;
    EXPECT_FALSE(parseIdentificationString(wrongType, static_cast<int>(wrongType.size())));
}

struct Discovery {
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    HidDiscovery hid { bus, clock };
    HidDeviceList list;
    bool found = false;
    int run() { return hid.FindHIDDevice(list, models(), found); }
};

TEST(FindHIDDevice, DriveInStorageModeIsSwitchedAndItsNodeFound)
{
    Discovery d;
    auto& drive = d.bus.addDrive("1-2", Vid, 0x016D, "KX00000000000042", false, "/dev/hidraw5");
    drive.reenumerateListings = 3; // the port stays empty for three looks
    drive.entry.secondPipeMaxPacket = 64;
    ASSERT_EQ(d.run(), 0);
    ASSERT_EQ(d.list.count(), 1);
    EXPECT_TRUE(d.found);
    EXPECT_EQ(d.list.hidPath(0), "/dev/hidraw5");
    EXPECT_EQ(d.list.productId(0), 0x016E);
    EXPECT_EQ(d.list.vendorId(0), Vid);
    EXPECT_EQ(d.list.storageProductId(0), 0x016D);
    EXPECT_EQ(d.list.serial(0), serialOf("KX00000000000042"));
    EXPECT_FALSE(d.list.alreadyHid(0));
    EXPECT_TRUE(d.list.fullSpeed(0));
    // 5, 5, 6, 6, 5, 5 as string requests, language 0
    std::vector<int> switchRequests;
    for (const auto& call : d.bus.descriptorCalls)
        if (call.type == 3 && call.index != 4)
            switchRequests.push_back(call.index);
    EXPECT_EQ(switchRequests, (std::vector<int> { 5, 5, 6, 6, 5, 5 }));
    // 1 s inside the switch, 4 s, then 1 s per look at the empty port.
    EXPECT_EQ(d.clock.sleeps(), (std::vector<std::uint64_t> { 1000, 4000, 1000, 1000, 1000 }));
}

TEST(FindHIDDevice, DriveAlreadyInHidModeIsTakenWithoutSwitch)
{
    Discovery d;
    d.bus.addDrive("3-1", Vid, 0x018A, "SERIAL0000000001", true, "/dev/hidraw0");
    ASSERT_EQ(d.run(), 0);
    ASSERT_EQ(d.list.count(), 1);
    EXPECT_TRUE(d.list.alreadyHid(0));
    EXPECT_EQ(d.list.productId(0), 0x018B);
    EXPECT_EQ(d.list.storageProductId(0), 0x018A);
    EXPECT_EQ(d.list.hidPath(0), "/dev/hidraw0");
    EXPECT_FALSE(d.list.fullSpeed(0));
    for (const auto& call : d.bus.descriptorCalls)
        EXPECT_EQ(call.index, 4);
    EXPECT_TRUE(d.clock.sleeps().empty());
}

TEST(FindHIDDevice, TwoDrivesGive15WithoutSwitchingEither)
{
    Discovery d;
    d.bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA");
    d.bus.addDrive("1-2", Vid, 0x016D, "BBBBBBBBBBBBBBBB", true);
    EXPECT_EQ(d.run(), 15);
    EXPECT_FALSE(d.found);
    for (const auto& call : d.bus.descriptorCalls)
        EXPECT_EQ(call.index, 4);
    EXPECT_EQ(d.bus.usb[0].entry.productId, 0x013D);
}

TEST(FindHIDDevice, DevicesThatAreNotTheDriveAreIgnored)
{
    struct Case {
        const char* name;
        std::function<void(platform::ScriptedDeviceBus&)> arrange;
    };
    const Case cases[] = {
        { "string 4 does not begin with U3",
            [](auto& bus) {
                bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").strings[4]
                    = platform::ScriptedDeviceBus::stringDescriptor("Kestrel Secure Flash Drive   ");
            } },
        { "string 4 missing",
            [](auto& bus) { bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").strings.erase(4); } },
        { "ids not in the acceptance table",
            [](auto& bus) { bus.addDrive("1-1", 0x1234, 0x013D, "AAAAAAAAAAAAAAAA"); } },
        { "no string indexes",
            [](auto& bus) {
                auto& e = bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").entry;
                e.manufacturerIndex = e.productIndex = e.serialIndex = 0;
            } },
        { "one pipe only",
            [](auto& bus) { bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").entry.endpointCount = 1; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Discovery d;
        c.arrange(d.bus);
        EXPECT_EQ(d.run(), 0);
        EXPECT_EQ(d.list.count(), 0);
        EXPECT_FALSE(d.found);
    }
}

TEST(FindHIDDevice, SwitchFailuresAndForeignNodes)
{
    {
        // A drive that refuses the switch requests is left out.
        Discovery d;
        d.bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").switchable = false;
        EXPECT_EQ(d.run(), 0);
        EXPECT_EQ(d.list.count(), 0);
    }
    {
        // A drive that never comes back within 4 s + 20 looks is left out.
        Discovery d;
        d.bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA").reenumerateListings = 1000;
        EXPECT_EQ(d.run(), 0);
        EXPECT_EQ(d.list.count(), 0);
        EXPECT_EQ(d.clock.sleeps().size(), 2u + 20u);
    }
    {
        // A HID node with the right ids but another serial is not taken: 3 after 20 attempts.
        Discovery d;
        d.bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA", true, "/dev/hidraw1");
        d.bus.hid[0].serial = "AAAAAAAAAAAAAAAB";
        EXPECT_EQ(d.run(), 3);
        EXPECT_FALSE(d.found);
        EXPECT_EQ(d.clock.sleeps(), std::vector<std::uint64_t>(19, 1000));
    }
    {
        // Among look-alike nodes the one with the drive's serial is chosen.
        Discovery d;
        d.bus.hid.push_back({ "/dev/hidraw0", "", Vid, 0x013E, "ZZZZZZZZZZZZZZZZ" });
        d.bus.addDrive("1-1", Vid, 0x013D, "AAAAAAAAAAAAAAAA", true, "/dev/hidraw1");
        ASSERT_EQ(d.run(), 0);
        EXPECT_EQ(d.list.hidPath(0), "/dev/hidraw1");
        std::uint16_t vid = 0, pid = 0;
        EXPECT_EQ(d.hid.GetHidVidPid("/dev/hidraw1", vid, pid), 0);
        EXPECT_EQ(pid, 0x013E);
        EXPECT_EQ(d.hid.GetHidVidPid("/dev/hidraw9", vid, pid), 2);
    }
    {
        Discovery d;
        HidDeviceList list;
        bool found = false;
        EXPECT_EQ(d.hid.FindHIDDevice(list, ProductTable {}, found), 1);
        ProductTable eleven;
        eleven.bytes[0] = 11;
        EXPECT_EQ(d.hid.FindHIDDevice(list, eleven, found), 1);
    }
}

} // namespace
