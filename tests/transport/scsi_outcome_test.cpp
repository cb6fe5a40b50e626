// What each kind of SG_IO answer means for the command layer, from outcomes as the
// kernel reports them (values seen on usb-storage units).

#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "transport/command_layer.h"
#include "transport/platform_error.h"
#include "transport/scsi_result.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace kxra;
using namespace kxra::transport;
using platform::DataDirection;
using platform::ScsiOutcome;

namespace {

ScsiOutcome outcome(int openError, int ioctlError, std::uint8_t status, std::uint16_t host,
    std::uint16_t driver, std::uint32_t info, std::int32_t resid, std::vector<std::uint8_t> sense = {})
{
    ScsiOutcome o;
    o.openError = openError;
    o.ioctlError = ioctlError;
    o.status = status;
    o.hostStatus = host;
    o.driverStatus = driver;
    o.info = info;
    o.resid = resid;
    o.senseLength = static_cast<std::uint8_t>(sense.size());
    std::copy(sense.begin(), sense.end(), o.sense.begin());
    return o;
}

const std::vector<std::uint8_t> illegalRequest { 0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0, 0, 0,
    0, 0 };
const std::vector<std::uint8_t> notReadyDescriptor { 0x72, 0x02, 0x3A, 0x00, 0, 0, 0, 0 };
const std::vector<std::uint8_t> recovered { 0x70, 0, 0x01, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x17, 0, 0, 0, 0,
    0 };

struct Case {
    const char* name;
    ScsiOutcome o;
    DataDirection direction;
    std::size_t length;
    int result;
};

TEST(ScsiOutcomeClassification, EveryKindOfAnswer)
{
    const Case cases[] = {
        { "good", outcome(0, 0, 0, 0, 0, 0, 0), DataDirection::In, 512, 0 },
        { "unit node missing", outcome(ENOENT, 0, 0, 0, 0, 0, 0), DataDirection::In, 512, 2 },
        { "unit node busy", outcome(EACCES, 0, 0, 0, 0, 0, 0), DataDirection::None, 0, 2 },
        { "vendor opcode refused without CAP_SYS_RAWIO", outcome(0, EPERM, 0, 0, 0, 0, 0), DataDirection::In,
            512, platformError(EPERM) },
        { "check condition with sense", outcome(0, 0, 2, 0, 8, 1, 512, illegalRequest), DataDirection::In,
            512, -2 },
        { "check condition without sense", outcome(0, 0, 2, 0, 0, 1, 0), DataDirection::None, 0, -2 },
        { "busy", outcome(0, 0, 8, 0, 0, 1, 0), DataDirection::None, 0, -8 },
        { "good byte but error sense (descriptor form)", outcome(0, 0, 0, 0, 8, 1, 0, notReadyDescriptor),
            DataDirection::None, 0, -2 },
        { "recovered error is success", outcome(0, 0, 0, 0, 8, 1, 0, recovered), DataDirection::In, 16, 0 },
        { "unplugged: DID_NO_CONNECT", outcome(0, 0, 0, 1, 0, 1, 512), DataDirection::In, 512,
            platformError(ENODEV) },
        { "host time-out", outcome(0, 0, 0, 3, 0, 1, 512), DataDirection::In, 512, platformError(ETIMEDOUT) },
        { "driver time-out", outcome(0, 0, 0, 0, 6, 1, 0), DataDirection::Out, 512,
            platformError(ETIMEDOUT) },
        { "host error DID_ERROR", outcome(0, 0, 0, 7, 0, 1, 0), DataDirection::Out, 20, platformError(EIO) },
        { "check flag with nothing explaining it", outcome(0, 0, 0, 0, 0, 1, 0), DataDirection::None, 0,
            platformError(EIO) },
        { "short standard INQUIRY", outcome(0, 0, 0, 0, 0, 0, 8), DataDirection::In, 44, 0 },
        { "Out not taken whole", outcome(0, 0, 0, 0, 0, 0, 12), DataDirection::Out, 512, platformError(EIO) },
        { "residue larger than the transfer", outcome(0, 0, 0, 0, 0, 0, 600), DataDirection::In, 512,
            platformError(EIO) },
        { "negative residue", outcome(0, 0, 0, 0, 0, 0, -1), DataDirection::In, 512, platformError(EIO) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyScsiOutcome(c.o, c.direction, c.length), c.result) << c.name;
}

TEST(ScsiOutcomeClassification, PlatformFailuresHaveARangeOfTheirOwn)
{
    // Below the transport errno values are negative; above it they sit in one range that
    // no result of the command layer (0..255, negative SCSI statuses) reaches.
    EXPECT_EQ(platformError(EPERM), 0x10001);
    EXPECT_EQ(platformError(-EPERM), 0x10001);
    EXPECT_EQ(platformError(ENODEV), 0x10013);
    EXPECT_EQ(errnoOfResult(0x10013), ENODEV);
    for (int result : { -2, 0, 1, 2, 31, 255, 0x1000 + EIO })
        EXPECT_EQ(errnoOfResult(result), 0) << result;
    for (int e = 1; e < 4096; ++e)
        ASSERT_TRUE(isPlatformError(platformError(e))) << e;
}

TEST(ScsiRoute, TestUnitReadyHandsBackTheSenseAndOtherRoutesAreRefused)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    bus.onScsi = [](const auto&, std::span<std::uint8_t>) {
        return outcome(0, 0, 2, 0, 8, 1, 0, notReadyDescriptor);
    };
    std::array<std::uint8_t, 18> sense {};
    sense.fill(0xEE);
    EXPECT_EQ(layer.CmdTestUnitReady(DeviceRef::make(AccessPath::DriveLetter, "/dev/sdc"), sense), -2);
    EXPECT_EQ(sense[0], 0x72);
    EXPECT_EQ(sense[1], 0x02);
    EXPECT_EQ(sense[17], 0x00);

    // The routes of old systems answer "layer not loaded" / "driver not open".
    EXPECT_EQ(layer.CmdTestUnitReady(DeviceRef::make(AccessPath::Aspi, "x"), sense), 1);
    EXPECT_EQ(layer.CmdTestUnitReady(DeviceRef::make(AccessPath::VendorDriver, "x"), sense), 1);
    EXPECT_EQ(bus.scsiCalls.size(), 1u);

    // SendVendorCommand: unknown route and missing pieces are 1; longer block 3; bad direction 4.
    const DeviceRef sdc = DeviceRef::make(AccessPath::DriveLetter, "/dev/sdc");
    DeviceRef bad = sdc;
    bad.bHid = static_cast<AccessPath>(7);
    const std::array<std::uint8_t, 12> cdb { 0xFF, 0x03, 0x01 };
    std::array<std::uint8_t, 17> longCdb {};
    EXPECT_EQ(layer.SendVendorCommand(bad, cdb, DataDirection::None, {}), 1);
    EXPECT_EQ(layer.SendVendorCommand(DeviceRef {}, cdb, DataDirection::None, {}), 1);
    EXPECT_EQ(layer.SendVendorCommand(sdc, {}, DataDirection::None, {}), 1);
    EXPECT_EQ(layer.SendVendorCommand(sdc, longCdb, DataDirection::None, {}), 3);
    EXPECT_EQ(layer.SendVendorCommand(sdc, cdb, static_cast<DataDirection>(3), {}), 4);
    EXPECT_EQ(bus.scsiCalls.size(), 1u);
}

TEST(ScsiRoute, ReplyBuffersAreClearedAndAreaTableCopiedOnlyOnSuccess)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    const DeviceRef ref = DeviceRef::make(AccessPath::DriveLetter, "/dev/sdc");
    int answer = 0;
    bus.onScsi = [&](const auto&, std::span<std::uint8_t> data) {
        for (auto& b : data)
            b = 0x5A;
        return outcome(0, 0, static_cast<std::uint8_t>(answer), 0, 0, answer ? 1 : 0, 0);
    };
    AreaTable table;
    EXPECT_EQ(layer.CmdReadAreaTable(ref, table), 0);
    EXPECT_EQ(table.bytes[64], 0x5A);
    answer = 2;
    EXPECT_EQ(layer.CmdReadAreaTable(ref, table), -2);
    EXPECT_EQ(table.bytes, AreaTable {}.bytes);

    // A failed read leaves nothing of an earlier reply behind the part the drive sent.
    std::array<std::uint8_t, 600> buffer;
    buffer.fill(0x77);
    bus.onScsi = [](const auto&, std::span<std::uint8_t> data) {
        data[0] = 1;
        return outcome(0, 0, 0, 1, 0, 1, 511);
    };
    EXPECT_EQ(layer.CmdReadPage(ref, 1, "A", buffer), platformError(ENODEV));
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[511], 0);

    // GetDriveVidPid reads InfoBlock 8..11, refuses the HID route.
    bus.onScsi = [](const auto&, std::span<std::uint8_t> data) {
        data[8] = 0x34, data[9] = 0x12, data[10] = 0x3D, data[11] = 0x01;
        return ScsiOutcome {};
    };
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(layer.GetDriveVidPid(ref, vid, pid), 0);
    EXPECT_EQ(vid, 0x1234);
    EXPECT_EQ(pid, 0x013D);
    EXPECT_EQ(layer.GetDriveVidPid(DeviceRef::make(AccessPath::Hid, "/dev/hidraw1"), vid, pid), 31);
    InfoBlock info;
    EXPECT_EQ(layer.CmdReadInfoBlock(DeviceRef::make(AccessPath::Hid, "/dev/hidraw1"), info, true), 2);
}

TEST(Volume, ExclusiveOpenRetriesAndSectorCommands)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    bus.exclusiveOpenError["/dev/sdb"] = EBUSY;
    int error = 0;
    Volume volume = layer.OpenVolume("/dev/sdb", &error);
    EXPECT_FALSE(volume.valid());
    EXPECT_EQ(error, platformError(EBUSY));
    EXPECT_EQ(layer.LockVolume(volume), platformError(EBUSY));
    EXPECT_EQ(clock.sleeps(), (std::vector<std::uint64_t> { 400, 400, 400, 400 }));
    std::vector<std::uint8_t> sectors(1024);
    EXPECT_EQ(layer.CmdReadWrite10(volume, false, 0, 2, sectors), 1);

    bus.exclusiveOpenError.clear();
    EXPECT_EQ(layer.LockVolume(volume), 0);
    EXPECT_EQ(layer.CmdReadWrite10(volume, true, 0x01020304, 2, sectors), 0);
    EXPECT_EQ(layer.CmdReadWrite10(volume, false, 7, 3, sectors), 1); // buffer too short
    EXPECT_EQ(layer.CmdReadWrite10(volume, false, 7, 0x10000, sectors), 1); // count beyond the field
    ASSERT_EQ(bus.scsiCalls.size(), 1u);
    EXPECT_TRUE(bus.scsiCalls[0].exclusive);
    EXPECT_EQ(bus.scsiCalls[0].cdb,
        (std::vector<std::uint8_t> { 0x2A, 0, 0x01, 0x02, 0x03, 0x04, 0, 0x00, 0x02, 0, 0, 0 }));
    EXPECT_EQ(bus.scsiCalls[0].length, 1024u);

    bus.units.push_back({ "/dev/sdb", "", 0, 8, 16, 100, true, { "/dev/sdb1" }, { "/media/u/KESTREL" } });
    EXPECT_EQ(layer.DismountVolume(volume), platformError(EBUSY));
    EXPECT_EQ(layer.UnlockVolume(volume), 0);
    EXPECT_FALSE(volume.valid());
}

} // namespace
