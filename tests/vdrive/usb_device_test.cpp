// The drive as a USB device, on fixed bytes: its descriptors, the Bulk-Only wrappers
// with sense and unit attention, the HID interface, the personality switch on EP0, and
// the USB/IP stream with transfers that wait and are withdrawn.

#include "vdrive_fixture.h"

#include "vdrive/bulk_only_target.h"
#include "vdrive/usb_drive_device.h"
#include "vdrive/usbip_link.h"
#include "vdrive/user_volume.h"
#include "vdrive/vhci_status.h"

#include <fstream>

namespace kxra::vdrive::test {
namespace {

std::string hex(const Bytes& b)
{
    return toHex(b);
}

// A command block wrapper: tag 0x11223344, the host's length and direction, LUN, block.
Bytes cbw(std::uint32_t length, bool in, std::uint8_t lun, const std::string& cdbHex)
{
    const Bytes cdb = hexBytes(cdbHex);
    Bytes w(31, 0);
    writeLe32(w, 0, bot::kCbwSignature);
    writeLe32(w, 4, 0x11223344);
    writeLe32(w, 8, length);
    w[12] = in ? 0x80 : 0x00;
    w[13] = lun;
    w[14] = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), w.begin() + 15);
    return w;
}

// The status wrapper expected for tag 0x11223344.
std::string csw(std::uint32_t residue, std::uint8_t status)
{
    Bytes w(13, 0);
    writeLe32(w, 0, bot::kCswSignature);
    writeLe32(w, 4, 0x11223344);
    writeLe32(w, 8, residue);
    w[12] = status;
    return hex(w);
}

class UsbDevice : public DriveFixture {
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        restart();
    }
    void restart()
    {
        m_backend = std::make_unique<FolderDriveBackend>(paths());
        m_device = std::make_unique<UsbDriveDevice>(*m_backend, state());
    }
    UrbAnswer control(const std::string& setupHex, std::uint32_t inLength = 255, const Bytes& out = {})
    {
        UsbSetup setup {};
        const Bytes s = hexBytes(setupHex);
        std::copy(s.begin(), s.end(), setup.begin());
        return m_device->submit(0, setup, out, inLength);
    }
    UrbAnswer bulkOut(const Bytes& data) { return m_device->submit(ep().bulkOut, {}, data, 0); }
    UrbAnswer bulkIn(std::uint32_t length) { return m_device->submit(ep().bulkIn, {}, {}, length); }
    UsbEndpoints ep() { return usbEndpoints(state()); }
    // One command without data phase or with data in: the data and the status wrapper.
    std::pair<std::string, std::string> command(
        std::uint32_t length, std::uint8_t lun, const std::string& cdbHex)
    {
        EXPECT_EQ(bulkOut(cbw(length, true, lun, cdbHex)).accepted, 31u);
        std::string data;
        if (length > 0) {
            const UrbAnswer d = bulkIn(length);
            data = d.status == 0 ? hex(d.data) : "stall";
            if (d.status != 0)
                control("0201000081000000"); // CLEAR_FEATURE(ENDPOINT_HALT) on bulk IN
        }
        return { data, hex(bulkIn(13).data) };
    }
    void openUserArea(bool open)
    {
        DriveState s = state();
        s.areas[0].open = open;
        std::string error;
        ASSERT_TRUE(saveState(paths(), s, &error)) << error;
    }

    std::unique_ptr<FolderDriveBackend> m_backend;
    std::unique_ptr<UsbDriveDevice> m_device;
};

TEST_F(UsbDevice, DescriptorsOfTheStoragePersonality)
{
    EXPECT_EQ(hex(control("8006000100001200").data),
        "12010002000000405"
        "84b3d010001010203"
        "01");
    // one Bulk-Only interface (08/06/50), bulk IN 81h and OUT 02h of 512 bytes
    EXPECT_EQ(hex(control("8006000200002000").data),
        "0902200001010080"
        "32"
        "0904000002080650"
        "00"
        "07058102000200"
        "07050202000200");
    EXPECT_EQ(hex(control("8006000200000900", 9).data),
        "0902200001010080"
        "32");
    EXPECT_EQ(control("8006000600000a00").status, -32)
        << "no device qualifier: a USB 2.0 device of one speed";
    EXPECT_EQ(hex(control("a1fe000000000100", 1).data), "01") << "Get Max LUN: units 0 and 1";
}

TEST_F(UsbDevice, DescriptorsOfTheHidPersonality)
{
    DriveState s = state();
    s.hidMode = true;
    std::string error;
    ASSERT_TRUE(saveState(paths(), s, &error));
    restart();
    const Bytes config = control("8006000200004000").data;
    // HID interface 0 with interrupt pipes of 64 (the second pipe is the 64-byte one),
    // the mass-storage interface 1 behind it
    EXPECT_EQ(hex(config),
        "0902"
        "4000"
        "02010080"
        "32"
        "0904000002030000"
        "00"
        "0921110100012221"
        "00"
        "0705810340"
        "0001"
        "0705020340"
        "0001"
        "0904010002080650"
        "00"
        "07058302000200"
        "07050402000200");
    const Bytes report = control("8106002200004000").data;
    EXPECT_EQ(report.size(), 0x21u) << "the length the HID descriptor names";
    EXPECT_EQ(hex(Bytes(report.begin(), report.begin() + 3)), "0600ff");
    EXPECT_EQ(hex(control("8106002100000900").data), "092111010001222100");
    EXPECT_EQ(hex(control("8006000100001200").data).substr(16, 8), "584b3e01") << "HID product id";
}

TEST_F(UsbDevice, InquiryAndStatusWrapper)
{
    const auto [data, status] = command(36, 1, "12 00 00 00 24 00");
    EXPECT_EQ(data.substr(0, 32),
        "0080020227000000"
        "4b65737472656c20");
    EXPECT_EQ(status, csw(0, 0));
    const auto [capacity, capacityStatus] = command(8, 1, "25 00 00000000 00 00 00 00");
    EXPECT_EQ(capacity, "00007fff00000200");
    EXPECT_EQ(capacityStatus, csw(0, 0));
}

TEST_F(UsbDevice, ClosedUnitNotReadyWithSenseForRequestSense)
{
    EXPECT_EQ(command(0, 0, "00 00 00 00 00 00").second, csw(0, 1));
    const auto [sense, status] = command(18, 0, "03 00 00 00 12 00");
    EXPECT_EQ(sense,
        "700002000000000a"
        "000000003a000000"
        "0000");
    EXPECT_EQ(status, csw(0, 0));
    // kept once: a second REQUEST SENSE reports nothing
    EXPECT_EQ(command(18, 0, "03 00 00 00 12 00").first.substr(4, 2), "00");
    // a read without medium: no data (the bulk IN pipe stalls), status 1, all of it residue
    EXPECT_EQ(command(512, 0, "28 00 00000000 00 0001 00 00 00"),
        std::make_pair(std::string("stall"), csw(512, 1)));
}

TEST_F(UsbDevice, UnitAttentionOnceAfterTheAreaOpensOrCloses)
{
    openUserArea(true);
    EXPECT_EQ(command(36, 0, "12 00 00 00 24 00").second, csw(0, 0)) << "INQUIRY passes a unit attention";
    EXPECT_EQ(command(0, 0, "00 00 00 00 00 00").second, csw(0, 1));
    EXPECT_EQ(command(18, 0, "03 00 00 00 12 00").first.substr(0, 28), "700006000000000a000000002800");
    EXPECT_EQ(command(0, 0, "00 00 00 00 00 00").second, csw(0, 0)) << "ready now";
    EXPECT_EQ(command(0, 1, "00 00 00 00 00 00").second, csw(0, 0)) << "the management unit did not change";
    openUserArea(false);
    EXPECT_EQ(command(0, 0, "00 00 00 00 00 00").second, csw(0, 1));
    EXPECT_EQ(command(18, 0, "03 00 00 00 12 00").first.substr(4, 2), "06");
    EXPECT_EQ(command(0, 0, "00 00 00 00 00 00").second, csw(0, 1));
    EXPECT_EQ(command(18, 0, "03 00 00 00 12 00").first.substr(4, 2), "02") << "then NOT READY";
}

TEST_F(UsbDevice, DataOutInPiecesReachesTheImage)
{
    openUserArea(true);
    command(0, 0, "00 00 00 00 00 00"); // the unit attention
    Bytes sector(512, 0x5A);
    ASSERT_EQ(bulkOut(cbw(512, false, 0, "2A 00 00000010 00 0001 00 00 00")).accepted, 31u);
    EXPECT_EQ(bulkOut(Bytes(sector.begin(), sector.begin() + 200)).accepted, 200u);
    EXPECT_EQ(bulkOut(Bytes(sector.begin() + 200, sector.end())).accepted, 312u);
    EXPECT_EQ(hex(bulkIn(13).data), csw(0, 0));
    const auto [data, status] = command(512, 0, "28 00 00000010 00 0001 00 00 00");
    EXPECT_EQ(data, hex(sector));
    EXPECT_EQ(status, csw(0, 0));
}

TEST_F(UsbDevice, AttachedUnitKeepsTheSectorsTheHostWrote)
{
    // An unguarded user unit: visible from the plug on. Attached as a USB device, the
    // host's file system writes the sectors; no copy of its files may be written back
    // over them when the unit goes.
    std::string error;
    ASSERT_TRUE(unplugDrive(paths(), &error)) << error;
    DriveState s = state();
    s.areas[0].protectWord = 0;
    ASSERT_TRUE(saveState(paths(), s, &error));
    ASSERT_TRUE(plugDrive(paths(), paths().usbBus(), false, &error)) << error;
    EXPECT_FALSE(userVolumeMounted(paths()));
    restart();
    const Bytes sector(512, 0x5A);
    ASSERT_EQ(bulkOut(cbw(512, false, 0, "2A 00 00000028 00 0001 00 00 00")).accepted, 31u); // in the FAT
    ASSERT_EQ(bulkOut(sector).accepted, 512u);
    ASSERT_EQ(hex(bulkIn(13).data), csw(0, 0));
    ASSERT_TRUE(unplugDrive(paths(), &error)) << error;
    std::ifstream image(paths().image(0), std::ios::binary);
    image.seekg(40 * 512);
    Bytes back(512);
    image.read(reinterpret_cast<char*>(back.data()), 512);
    EXPECT_EQ(back, sector);
}

TEST_F(UsbDevice, MeaninglessWrapperStallsUntilReset)
{
    Bytes bad = cbw(0, true, 0, "00 00 00 00 00 00");
    bad[0] = 'X';
    EXPECT_EQ(bulkOut(bad).status, -32);
    EXPECT_EQ(bulkOut(cbw(0, true, 1, "00 00 00 00 00 00")).status, -32);
    EXPECT_EQ(bulkIn(13).status, -32);
    EXPECT_EQ(control("21ff000000000000", 0).status, 0) << "Bulk-Only Mass Storage Reset";
    EXPECT_EQ(command(0, 1, "00 00 00 00 00 00").second, csw(0, 0));
    EXPECT_EQ(bulkOut(cbw(0, true, 2, "00 00 00 00 00 00")).status, -32) << "LUN 2 does not exist";
}

TEST_F(UsbDevice, UnplugAtACommandLeavesTheBus)
{
    std::string error;
    ASSERT_TRUE(saveFaults(paths(), FaultSettings { 0, 0, 0, 0, 1 }, &error));
    EXPECT_EQ(bulkOut(cbw(0, true, 1, "00 00 00 00 00 00")).kind, UrbAnswer::Kind::Disconnect);
    EXPECT_TRUE(state().busFolder.empty());
}

TEST_F(UsbDevice, PersonalitySwitchOnStringRequests)
{
    for (const char* index : { "05", "05", "06", "06", "05" }) {
        EXPECT_GT(control(std::string("80") + "06" + index + "03" + "0000ff00").data.size(), 2u);
        EXPECT_FALSE(m_device->wantsReenumeration());
    }
    control("800605030000ff00");
    EXPECT_TRUE(m_device->wantsReenumeration());
    EXPECT_TRUE(state().hidMode);
}

// --- the USB/IP stream ---

Bytes submit(std::uint32_t seqnum, std::uint32_t direction, std::uint32_t ep, std::uint32_t length,
    const std::string& setupHex = "0000000000000000", const Bytes& out = {})
{
    usbip::Header h;
    h.command = usbip::kCmdSubmit;
    h.seqnum = seqnum;
    h.devid = 0x00010002;
    h.direction = direction;
    h.ep = ep;
    h.transferLength = length;
    const Bytes s = hexBytes(setupHex);
    std::copy(s.begin(), s.end(), h.setup.begin());
    Bytes b = usbip::encodeHeader(h);
    b.insert(b.end(), out.begin(), out.end());
    return b;
}

Bytes unlink(std::uint32_t seqnum, std::uint32_t victim)
{
    usbip::Header h;
    h.command = usbip::kCmdUnlink;
    h.seqnum = seqnum;
    h.unlinkSeqnum = victim;
    return usbip::encodeHeader(h);
}

// A HID command report on the wire (62 bytes, no report id): read the version block.
Bytes versionCommandReport()
{
    Bytes r(62, 0);
    r[0] = 0x03;
    r[1] = 0x01;
    writeLe32(r, 2, 62);
    writeLe32(r, 6, 1);
    std::memcpy(r.data() + 10, "TORM", 4);
    r[14] = 1;
    return r;
}

class UsbipStream : public UsbDevice {
protected:
    void switchToHid()
    {
        DriveState s = state();
        s.hidMode = true;
        std::string error;
        ASSERT_TRUE(saveState(paths(), s, &error));
        restart();
        m_link = std::make_unique<usbip::UsbipLink>(*m_device);
    }
    void SetUp() override
    {
        UsbDevice::SetUp();
        m_link = std::make_unique<usbip::UsbipLink>(*m_device);
    }
    std::string feed(const Bytes& bytes)
    {
        EXPECT_TRUE(m_link->receive(bytes));
        return hex(m_link->takeOutput());
    }
    std::unique_ptr<usbip::UsbipLink> m_link;
};

TEST_F(UsbipStream, HeadersOfAControlTransfer)
{
    const Bytes get = submit(7, usbip::kDirectionIn, 0, 18, "8006000100001200");
    EXPECT_EQ(hex(get),
        "00000001"
        "00000007"
        "00010002"
        "00000001"
        "00000000"
        "00000000"
        "00000012"
        "00000000"
        "00000000"
        "00000000"
        "8006000100001200");
    // RET_SUBMIT: seqnum echoed, devid/direction/ep 0, status 0, actual length 18, then the data
    EXPECT_EQ(feed(get),
        "00000003"
        "00000007"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "00000012"
        "00000000"
        "00000000"
        "00000000"
        "0000000000000000"
        "12010002000000405"
        "84b3d010001010203"
        "01");
    // SET_CONFIGURATION (OUT, no data): actual length 0
    EXPECT_EQ(feed(submit(8, usbip::kDirectionOut, 0, 0, "0009010000000000")).substr(0, 56),
        "00000003"
        "00000008"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "00000000");
}

TEST_F(UsbipStream, StallIsStatusMinus32)
{
    EXPECT_EQ(feed(submit(9, usbip::kDirectionIn, 0, 10, "8006000600000a00")).substr(40, 16),
        "ffffffe0"
        "00000000");
}

TEST_F(UsbipStream, StreamInAnyPieces)
{
    Bytes two = submit(1, usbip::kDirectionIn, 0, 18, "8006000100001200");
    const Bytes second
        = submit(2, usbip::kDirectionOut, 2, 31, "0000000000000000", cbw(0, true, 1, "000000000000"));
    two.insert(two.end(), second.begin(), second.end());
    std::string out;
    for (std::uint8_t byte : two)
        out += feed({ byte });
    EXPECT_EQ(out.size(), 2 * (48 + 48) + 2 * 18) << "two answers, the first with 18 bytes of data";
    EXPECT_EQ(out.substr(8, 8), "00000001");
    EXPECT_EQ(out.substr(2 * 66 + 8, 8), "00000002");
}

TEST_F(UsbipStream, InterruptInWaitsForTheReportAndUnlinkWithdrawsIt)
{
    switchToHid();
    // an interrupt IN with nothing queued waits; a control transfer is not held up
    EXPECT_EQ(feed(submit(10, usbip::kDirectionIn, 1, 64)), "");
    EXPECT_EQ(m_link->waitingTransfers(), 1u);
    EXPECT_EQ(feed(submit(11, usbip::kDirectionIn, 0, 2, "8000000000000200")).substr(8, 8), "0000000b");
    // the command report on interrupt OUT: its answer and the waiting IN complete
    const std::string out
        = feed(submit(12, usbip::kDirectionOut, 2, 62, "0000000000000000", versionCommandReport()));
    EXPECT_EQ(out.substr(8, 8), "0000000c") << "the OUT first";
    const std::string in = out.substr(96);
    EXPECT_EQ(in.substr(8, 8), "0000000a") << "then the IN that waited";
    EXPECT_EQ(in.substr(48, 8), "0000003e") << "62 bytes, no report id";
    EXPECT_EQ(in.substr(96, 6), "312e30") << "the version block's \"1.0\"";
    // the status report is queued: the next IN gets it at once (status byte 7 = 0 -> data byte 6)
    const std::string status = feed(submit(13, usbip::kDirectionIn, 1, 64));
    EXPECT_EQ(status.substr(96 + 12, 2), "00");
    // an IN with nothing to answer, withdrawn: -104; one already answered: 0
    EXPECT_EQ(feed(submit(14, usbip::kDirectionIn, 1, 64)), "");
    EXPECT_EQ(feed(unlink(15, 14)).substr(0, 48),
        "00000004"
        "0000000f"
        "00000000"
        "00000000"
        "00000000"
        "ffffff98");
    EXPECT_EQ(m_link->waitingTransfers(), 0u);
    EXPECT_EQ(feed(unlink(16, 13)).substr(40, 8), "00000000");
}

TEST_F(UsbipStream, WhatIsNoStreamEndsTheLink)
{
    Bytes bogus = submit(1, usbip::kDirectionIn, 0, 18);
    bogus[3] = 9; // no such command
    EXPECT_FALSE(m_link->receive(bogus));
    EXPECT_FALSE(m_link->receive(submit(2, usbip::kDirectionIn, 0, 18)));
}

TEST_F(UsbipStream, OversizedOrIsochronousTransfersEndTheLink)
{
    struct Row {
        const char* name;
        std::uint32_t length;
        std::int32_t packets;
    };
    for (const Row& row : { Row { "oversized", usbip::kMaxTransfer + 1, 0 }, Row { "isochronous", 64, 4 } }) {
        usbip::UsbipLink link(*m_device);
        usbip::Header h;
        h.command = usbip::kCmdSubmit;
        h.direction = usbip::kDirectionIn;
        h.ep = 1;
        h.transferLength = row.length;
        h.numberOfPackets = row.packets;
        EXPECT_FALSE(link.receive(usbip::encodeHeader(h))) << row.name;
    }
}

TEST_F(UsbipStream, UnplugAtACommandEndsTheStreamWithoutAnAnswer)
{
    std::string error;
    ASSERT_TRUE(saveFaults(paths(), FaultSettings { 0, 0, 0, 0, 1 }, &error));
    EXPECT_EQ(
        feed(submit(3, usbip::kDirectionOut, 2, 31, "0000000000000000", cbw(0, true, 1, "000000000000"))),
        "");
    EXPECT_TRUE(m_link->disconnected());
}

TEST(VhciStatus, PortsAndTheirDevices)
{
    const auto ports = parseVhciStatus("hub port sta spd dev      sockfd local_busid\n"
                                       "hs  0000 006 003 00010002 000005 1-1\n"
                                       "hs  0001 004 000 00000000 000000 0-0\n"
                                       "garbage\n"
                                       "ss  0008 004 000 00000000 000000 0-0\n");
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].busId, "1-1");
    EXPECT_EQ(ports[0].status, kVhciPortUsed);
    EXPECT_EQ(freeHighSpeedPort(ports), 1);
    EXPECT_EQ(freeHighSpeedPort(parseVhciStatus("ss  0008 004 000 00000000 000000 0-0\n")), std::nullopt)
        << "a SuperSpeed port takes no USB 2.0 device";
}

} // namespace
} // namespace kxra::vdrive::test
