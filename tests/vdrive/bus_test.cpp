// The virtual bus: listing, descriptors, the personality switch, HID framing,
// arrival and removal events, and the combined bus's routing.

#include "vdrive_fixture.h"

#include "vdrive/usb_descriptors.h"

#include <cerrno>
#include <cstdlib>

namespace kxra::vdrive::test {
namespace {

const std::string kUsb = "vbus:TESTSERIAL000001:usb";
const std::string kHid = "vbus:TESTSERIAL000001:hid";

class BusTest : public DriveFixture {
protected:
    int stringRequest(std::uint8_t index)
    {
        std::array<std::uint8_t, 255> buf {};
        return m_bus->usbGetDescriptor(kUsb, 3, index, 0, buf, 1000);
    }
    void switchToHid()
    {
        for (std::uint8_t i : { 5, 5, 6, 6, 5, 5 })
            ASSERT_GT(stringRequest(i), 2);
    }
    // One command over HID reports; returns the status byte and the data.
    struct HidResult {
        int status = -1;
        Bytes data;
        int reportsRead = 0;
    };
    HidResult hidCommand(platform::HidPort& port, const Bytes& cdb, bool inDirection, std::size_t length,
        const Bytes& outData = {})
    {
        std::array<std::uint8_t, 63> r {};
        r[1] = cdb[1];
        r[2] = cdb[2];
        writeLe32(r, 3, static_cast<std::uint32_t>(length));
        writeLe32(r, 7, static_cast<std::uint32_t>(length == 0 ? 0 : (length + 61) / 62));
        std::memcpy(r.data() + 11, "TORM", 4);
        r[15] = inDirection ? 1 : 0;
        std::copy(cdb.begin() + 3, cdb.begin() + 12, r.begin() + 17);
        EXPECT_EQ(port.write(r), 63);
        HidResult result;
        if (!inDirection) {
            for (std::size_t at = 0; at < length; at += 62) {
                std::array<std::uint8_t, 63> d {};
                std::copy(outData.begin() + static_cast<long>(at),
                    outData.begin() + static_cast<long>(std::min(length, at + 62)), d.begin() + 1);
                EXPECT_EQ(port.write(d), 63);
            }
        }
        std::size_t packets = inDirection ? (length + 61) / 62 : 0;
        for (std::size_t p = 0; p <= packets; ++p) {
            std::array<std::uint8_t, 63> in {};
            if (port.read(in, 100) != 63)
                return result;
            ++result.reportsRead;
            if (p < packets)
                result.data.insert(result.data.end(), in.begin() + 1,
                    in.begin() + 1 + static_cast<long>(std::min<std::size_t>(62, length - p * 62)));
            else
                result.status = in[7];
        }
        std::array<std::uint8_t, 63> extra {};
        EXPECT_EQ(port.read(extra, 0), 0) << "nothing beyond the status report";
        return result;
    }
};

TEST_F(BusTest, ListsTheDriveInStorageMode)
{
    auto usb = m_bus->usbDevices();
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0].sysPath, "vbus:TESTSERIAL000001");
    EXPECT_EQ(usb[0].devNode, kUsb);
    EXPECT_EQ(usb[0].vendorId, kDefaultVendorId);
    EXPECT_EQ(usb[0].productId, 0x013D);
    EXPECT_EQ(usb[0].serial, "TESTSERIAL000001");
    EXPECT_TRUE(usb[0].isVirtual);
    auto units = m_bus->blockUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].devNode, unit(0));
    EXPECT_FALSE(units[0].hasMedium);
    EXPECT_EQ(units[0].sectors, 0u);
    EXPECT_EQ(units[1].lun, 1);
    EXPECT_EQ(units[1].sectors, 32768u);
    EXPECT_EQ(units[1].mountPoints, std::vector<std::string> { paths().manage().string() });
    EXPECT_TRUE(m_bus->hidNodes().empty());
}

TEST_F(BusTest, IdentificationStringCarriesSerialAndStorageIds)
{
    std::array<std::uint8_t, 255> buf {};
    int n = m_bus->usbGetDescriptor(kUsb, 3, 4, 0, buf, 1000);
    ASSERT_GT(n, 2);
    EXPECT_EQ(buf[0], n);
    EXPECT_EQ(buf[1], 3);
    std::string text;
    for (int i = 2; i + 1 < n; i += 2)
        text.push_back(static_cast<char>(buf[i]));
    EXPECT_EQ(text.substr(0, 2), "U3");
    EXPECT_EQ(text.substr(5, 16), "TESTSERIAL000001");
    EXPECT_EQ(text.substr(21, 8), "4B58013D");
    std::array<std::uint8_t, 18> dev {};
    ASSERT_EQ(m_bus->usbGetDescriptor(kUsb, 1, 0, 0, dev, 1000), 18);
    EXPECT_EQ(readLe16(dev, 10), 0x013D);
    EXPECT_EQ(m_bus->usbGetDescriptor(kUsb, 3, 9, 0, buf, 1000), -EPIPE);
}

TEST_F(BusTest, SwitchSequenceTurnsTheDriveIntoItsHidPersonality)
{
    // An interrupted sequence does not switch.
    for (std::uint8_t i : { 5, 5, 6, 5, 5 })
        stringRequest(i);
    EXPECT_TRUE(m_bus->hidNodes().empty());
    switchToHid();
    // The units stay (one device level lower); vendor commands go over HID only.
    EXPECT_EQ(m_bus->blockUnits().size(), 2u);
    auto hid = m_bus->hidNodes();
    ASSERT_EQ(hid.size(), 1u);
    EXPECT_EQ(hid[0].devNode, kHid);
    EXPECT_EQ(hid[0].productId, 0x013E);
    EXPECT_EQ(m_bus->usbDevices()[0].productId, 0x013E);
    EXPECT_EQ(send(1, vendorCdb(0x80, 0, 1), DataDirection::Out).outcome.openError, ENODEV);
    EXPECT_EQ(send(1, hexBytes("000000000000"), DataDirection::None).outcome.openError, 0);
}

TEST_F(BusTest, HidFramingOfZero62_63And1024Bytes)
{
    switchToHid();
    int error = 0;
    auto port = m_bus->openHid(kHid, &error);
    ASSERT_TRUE(port) << error;
    struct Case {
        std::size_t length;
        int reports;
    };
    for (Case c : { Case { 62, 2 }, Case { 63, 3 }, Case { 1024, 18 } }) {
        SCOPED_TRACE(c.length);
        Bytes cdb = vendorCdb(0x00, 0x00, 8);
        writeLe32(cdb, 5, static_cast<std::uint32_t>(c.length));
        cdb[9] = 0x02;
        HidResult r = hidCommand(*port, cdb, true, c.length);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.reportsRead, c.reports);
        ASSERT_EQ(r.data.size(), c.length);
        EXPECT_EQ(r.data[0], 8);
        EXPECT_EQ(r.data[6], 1);
    }
    HidResult none = hidCommand(*port, vendorCdb(0x00, 0x01, 0), true, 0);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.reportsRead, 1) << "no data: only the status report";

    // Out: a page written in 9 packets, read back in 9.
    Bytes page(512);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i);
    HidResult w = hidCommand(*port, pageCdb(0x62, 12), false, 512, page);
    EXPECT_EQ(w.status, 0);
    HidResult r = hidCommand(*port, pageCdb(0x63, 12), true, 512);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, page);
    HidResult info = hidCommand(*port, hexBytes("FF 04 01 00 00 00 00 00 80 00 00 00"), true, 512);
    EXPECT_EQ(Bytes(info.data.begin() + 196, info.data.begin() + 202), hexBytes("5068497 34f6e"));

    HidResult refused = hidCommand(*port, pageCdb(0x63, 12, "WRONG"), true, 512);
    EXPECT_NE(refused.status, 0);
}

TEST_F(BusTest, HidRefusesAReportWithoutSignature)
{
    switchToHid();
    auto port = m_bus->openHid(kHid, nullptr);
    ASSERT_TRUE(port);
    std::array<std::uint8_t, 63> r {};
    r[1] = 0x03;
    r[2] = 0x01;
    ASSERT_EQ(port->write(r), 63);
    std::array<std::uint8_t, 63> status {};
    ASSERT_EQ(port->read(status, 100), 63);
    EXPECT_NE(status[7], 0);
    EXPECT_EQ(port->write(std::span<const std::uint8_t>(r.data(), 10)), -EINVAL);
}

TEST_F(BusTest, WatchReportsArrivalChangeAndRemoval)
{
    auto events = m_bus->watch();
    ASSERT_TRUE(events);
    ASSERT_FALSE(events->waitHandles().empty());
    std::string error;
    ASSERT_TRUE(unplugDrive(paths(), &error)) << error;
    std::vector<std::pair<platform::DeviceEventKind, std::string>> seen;
    while (auto e = events->next(200))
        seen.emplace_back(e->kind, e->devNode);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), std::make_pair(platform::DeviceEventKind::Removed, kUsb));
    EXPECT_TRUE(m_bus->usbDevices().empty());

    ASSERT_TRUE(plugDrive(paths(), m_dir / "bus", true, &error)) << error;
    seen.clear();
    while (auto e = events->next(200))
        seen.emplace_back(e->kind, e->devNode);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(platform::DeviceEventKind::Added, kUsb));
    EXPECT_EQ(seen[1], std::make_pair(platform::DeviceEventKind::Added, kHid));
}

TEST_F(BusTest, ExclusiveUnitIsExclusive)
{
    int error = 0;
    auto first = m_bus->openUnitExclusive(unit(0), &error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(m_bus->openUnitExclusive(unit(0), &error));
    EXPECT_EQ(error, -EBUSY);
    std::array<std::uint8_t, 44> inquiry {};
    EXPECT_EQ(first->scsiCommand(hexBytes("12 00 00 00 2C 00"), DataDirection::In, inquiry, 1000).status, 0);
    first.reset();
    EXPECT_TRUE(m_bus->openUnitExclusive(unit(0), &error));
}

TEST_F(BusTest, CombinedBusRoutesByPrefixAndOnlyWithTheVariable)
{
    class EmptyBus : public VirtualDeviceBus {
    public:
        EmptyBus(std::filesystem::path p)
            : VirtualDeviceBus(std::move(p))
        {
        }
    };
    kxra::test::TempDir realFolder;
    CombinedDeviceBus combined(
        std::make_unique<EmptyBus>(realFolder.path()), std::make_unique<VirtualDeviceBus>(m_dir / "bus"));
    EXPECT_EQ(combined.usbDevices().size(), 1u);
    std::array<std::uint8_t, 44> inquiry {};
    EXPECT_EQ(
        combined.scsiCommand(unit(1), hexBytes("12 00 00 00 2C 00"), DataDirection::In, inquiry, 1000).status,
        0);
    EXPECT_EQ(
        combined.scsiCommand("/dev/sdz", hexBytes("12 00 00 00 2C 00"), DataDirection::In, inquiry, 1000)
            .openError,
        ENOENT);
    CombinedDeviceBus realOnly(std::make_unique<EmptyBus>(realFolder.path()), nullptr);
    EXPECT_TRUE(realOnly.usbDevices().empty());
    EXPECT_EQ(realOnly.scsiCommand(unit(1), hexBytes("12 00 00 00 2C 00"), DataDirection::In, inquiry, 1000)
                  .openError,
        ENOENT);

    ::unsetenv("KXRA_VBUS");
    EXPECT_FALSE(makeVirtualBusFromEnvironment());
    ::setenv("KXRA_VBUS", (m_dir / "bus").c_str(), 1);
    auto fromEnv = makeVirtualBusFromEnvironment();
    ::unsetenv("KXRA_VBUS");
    ASSERT_TRUE(fromEnv);
    EXPECT_EQ(fromEnv->usbDevices().size(), 1u);
}

} // namespace
} // namespace kxra::vdrive::test
