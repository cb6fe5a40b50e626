// Every command block of the command table pinned to its bytes, with the argument
// checks that keep a command off the wire.

#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "transport/command_layer.h"
#include "transport/command_trace.h"
#include "transport_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxra;
using namespace kxra::transport;
using kxra::test::fromHex;
using platform::DataDirection;

namespace {

struct Case {
    const char* name;
    std::function<int(CommandLayer&, const DeviceRef&)> call;
    int result; // on the SCSI route with a GOOD answer
    const char* cdb; // expected block, "" when nothing may be sent
    DataDirection direction;
    std::size_t length;
    unsigned timeoutS;
    const char* hidReport; // expected HID command report, "" when not checked
};

std::array<std::uint8_t, 512> page {};
std::array<std::uint8_t, 511> shortPage {};
std::array<std::uint8_t, 16> block16 {};
std::array<std::uint8_t, 20> payload20 {};
std::array<std::uint8_t, 19> payload19 {};
std::array<std::uint8_t, 32> payload32 {};
std::array<std::uint8_t, 31> payload31 {};
std::vector<std::uint8_t> big(65537);
InquiryData inquiry;
InfoBlock info;
AreaTable areas;
AreaStatus status;
std::array<std::uint8_t, 62> version {};
std::array<std::uint8_t, 61> shortVersion {};
std::array<std::uint8_t, 18> sense {};
std::array<std::uint8_t, 17> shortSense {};

const Case cases[] = {
    { "Inquiry", [](auto& c, auto& r) { return c.CmdInquiry(r, inquiry); }, 0, "12 00 00 00 2C 00",
        DataDirection::In, 44, 10, "" },
    { "TestUnitReady", [](auto& c, auto& r) { return c.CmdTestUnitReady(r, sense); }, 0, "00 00 00 00 00 00",
        DataDirection::None, 0, 10, "" },
    { "TestUnitReadyShortSense", [](auto& c, auto& r) { return c.CmdTestUnitReady(r, shortSense); }, 1, "",
        DataDirection::None, 0, 0, "" },
    { "ReadInfoBlock", [](auto& c, auto& r) { return c.CmdReadInfoBlock(r, info); }, 0,
        "06 05 00 00 00 00 00 00 80 00 00 00", DataDirection::In, 528, 10, "" },
    { "ReadBlock65536", [](auto& c, auto& r) { return c.CmdReadBlock(r, 0x0102, 65536, big); }, 0,
        "FF 00 00 02 01 00 00 01 00 02 00 00", DataDirection::In, 65536, 10, "" },
    { "ReadBlock1", [](auto& c, auto& r) { return c.CmdReadBlock(r, 3, 1, big); }, 0,
        "FF 00 00 03 00 01 00 00 00 02 00 00", DataDirection::In, 1, 10,
        "00 00 00 01 00 00 00 01 00 00 00 54 4F 52 4D 01 00 03 00 01 00 00 00 02 00 00" },
    { "ReadBlockLength0", [](auto& c, auto& r) { return c.CmdReadBlock(r, 3, 0, big); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "ReadBlockLength65537", [](auto& c, auto& r) { return c.CmdReadBlock(r, 3, 65537, big); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "ReadBlockBufferShort", [](auto& c, auto& r) { return c.CmdReadBlock(r, 3, 513, page); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "LunRefresh", [](auto& c, auto& r) { return c.CmdLunRefresh(r, 1); }, 0,
        "FF 00 01 01 00 00 00 00 00 00 00 00", DataDirection::None, 0, 10, "" },
    { "ReadVersionBlock", [](auto& c, auto& r) { return c.CmdReadVersionBlock(r, version); }, 0,
        "FF 03 01 00 00 00 00 00 00 00 00 00", DataDirection::In, 62, 10,
        "00 03 01 3E 00 00 00 01 00 00 00 54 4F 52 4D 01 00" },
    { "ReadVersionBlock61", [](auto& c, auto& r) { return c.CmdReadVersionBlock(r, shortVersion); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "ReadAreaTable", [](auto& c, auto& r) { return c.CmdReadAreaTable(r, areas); }, 0,
        "FF 21 00 00 02 00 00 00 00 00 00 00", DataDirection::In, 512, 10, "" },
    { "SetAreaAttributes", [](auto& c, auto& r) { return c.CmdSetAreaAttributes(r, 0, 2, 0x0001); }, 0,
        "FF 25 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 4, 10,
        "00 25 00 04 00 00 00 01 00 00 00 54 4F 52 4D 00 00" },
    { "WritePageRaw", [](auto& c, auto& r) { return c.CmdWritePageRaw(r, 0x0203, page); }, 0,
        "FF 60 00 03 02 00 00 00 00 00 00 00", DataDirection::Out, 512, 10, "" },
    { "WritePageRaw511", [](auto& c, auto& r) { return c.CmdWritePageRaw(r, 1, shortPage); }, 1, "",
        DataDirection::Out, 0, 0, "" },
    { "ReadPageRaw", [](auto& c, auto& r) { return c.CmdReadPageRaw(r, 15, 0x11223344, page); }, 0,
        "FF 61 00 0F 00 44 33 22 11 00 00 00", DataDirection::In, 512, 10, "" },
    { "ReadPageRaw511", [](auto& c, auto& r) { return c.CmdReadPageRaw(r, 15, 0, shortPage); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "WritePage6CharCode", [](auto& c, auto& r) { return c.CmdWritePage(r, 3, "ABCDEF", page); }, 0,
        "FF 62 00 03 00 41 42 43 44 45 46 00", DataDirection::Out, 512, 10,
        "00 62 00 00 02 00 00 09 00 00 00 54 4F 52 4D 00 00 03 00 41 42 43 44 45 46 00 00" },
    { "WritePage511", [](auto& c, auto& r) { return c.CmdWritePage(r, 3, "ABCDEF", shortPage); }, 1, "",
        DataDirection::Out, 0, 0, "" },
    { "ReadPage5CharCode", [](auto& c, auto& r) { return c.CmdReadPage(r, 1, "ABCDE", page); }, 0,
        "FF 63 00 01 00 41 42 43 44 45 00 00", DataDirection::In, 512, 10,
        "00 63 00 00 02 00 00 09 00 00 00 54 4F 52 4D 01 00 01 00 41 42 43 44 45 00 00 00" },
    { "ReadPage511", [](auto& c, auto& r) { return c.CmdReadPage(r, 1, "ABCDE", shortPage); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "ReadPage7CharCode", [](auto& c, auto& r) { return c.CmdReadPage(r, 1, "ABCDEFG", page); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "ReadPage65536", [](auto& c, auto& r) { return c.CmdReadPage(r, 65536, "A", page); }, 1, "",
        DataDirection::In, 0, 0, "" },
    { "PageInitStart", [](auto& c, auto& r) { return c.CmdPageInitStart(r, 2, "XY"); }, 0,
        "FF 64 00 02 00 58 59 00 00 00 00 00", DataDirection::None, 0, 10,
        "00 64 00 00 00 00 00 00 00 00 00 54 4F 52 4D 01 00 02 00 58 59 00 00 00 00 00 00" },
    { "PageInitFinish", [](auto& c, auto& r) { return c.CmdPageInitFinish(r, 2, "XY"); }, 0,
        "FF 65 00 02 00 58 59 00 00 00 00 00", DataDirection::None, 0, 10, "" },
    { "PageReset", [](auto& c, auto& r) { return c.CmdPageReset(r, 0); }, 0,
        "FF 69 00 00 00 00 00 00 00 00 00 00", DataDirection::None, 0, 10, "" },
    { "PageCodeConfirm", [](auto& c, auto& r) { return c.CmdPageCodeConfirm(r, 4, block16); }, 0,
        "FF 6D 00 04 00 00 00 00 00 00 00 00", DataDirection::Out, 16, 10, "" },
    { "PageCodeSet", [](auto& c, auto& r) { return c.CmdPageCodeSet(r, 4, block16); }, 0,
        "FF 6E 00 04 00 00 00 00 00 00 00 00", DataDirection::Out, 16, 10, "" },
    { "GetAreaStatus", [](auto& c, auto& r) { return c.CmdGetAreaStatus(r, 1, status); }, 0,
        "FF A0 00 01 00 00 00 00 00 00 00 00", DataDirection::In, 16, 10, "" },
    { "OpenArea", [](auto& c, auto& r) { return c.CmdOpenArea(r, 0, payload20); }, 0,
        "FF A2 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 20, 40, "" },
    { "OpenArea19", [](auto& c, auto& r) { return c.CmdOpenArea(r, 0, payload19); }, 1, "",
        DataDirection::Out, 0, 0, "" },
    { "NtuOpen", [](auto& c, auto& r) { return c.NTU_Open(r, 0, block16); }, 0,
        "FF A4 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 16, 10, "" },
    { "NtuOpen15", [](auto& c, auto& r) { return c.NTU_Open(r, 0, std::span(block16).first(15)); }, 1, "",
        DataDirection::Out, 0, 0, "" },
    { "CloseArea", [](auto& c, auto& r) { return c.CmdCloseArea(r, 0); }, 0,
        "FF A5 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 0, 10,
        "00 A5 00 00 00 00 00 00 00 00 00 54 4F 52 4D 00 00" },
    { "ChangeAreaPassword", [](auto& c, auto& r) { return c.CmdChangeAreaPassword(r, 0, payload32); }, 0,
        "FF A6 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 32, 10, "" },
    { "ChangeAreaPassword31", [](auto& c, auto& r) { return c.CmdChangeAreaPassword(r, 0, payload31); }, 1,
        "", DataDirection::Out, 0, 0, "" },
};

class CommandBlocks : public ::testing::TestWithParam<Case> { };

TEST_P(CommandBlocks, ScsiRouteSendsExactlyTheTableBytes)
{
    const Case& c = GetParam();
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    const DeviceRef ref = DeviceRef::make(AccessPath::DriveLetter, "/dev/sdb");

    EXPECT_EQ(c.call(layer, ref), c.result);
    if (std::string(c.cdb).empty()) {
        EXPECT_TRUE(bus.scsiCalls.empty());
        return;
    }
    ASSERT_EQ(bus.scsiCalls.size(), 1u);
    const auto& sent = bus.scsiCalls[0];
    EXPECT_EQ(sent.node, "/dev/sdb");
    EXPECT_EQ(sent.cdb, fromHex(c.cdb));
    EXPECT_EQ(sent.direction, c.direction);
    EXPECT_EQ(sent.length, c.length);
    EXPECT_EQ(sent.timeoutMs, c.timeoutS * 1000u);
}

TEST_P(CommandBlocks, UnknownRouteAnswers31WithoutTouchingTheDrive)
{
    const Case& c = GetParam();
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    DeviceRef ref = DeviceRef::make(AccessPath::DriveLetter, "/dev/sdb");
    ref.bHid = static_cast<AccessPath>(4);
    const int result = c.call(layer, ref);
    EXPECT_EQ(result, c.result == 1 ? 1 : 31); // argument checks come first
    EXPECT_TRUE(bus.scsiCalls.empty());
}

TEST(CommandBlocks, HidRouteCarriesTheBlockInTheCommandReport)
{
    for (const Case& c : cases) {
        if (std::string(c.hidReport).empty())
            continue;
        SCOPED_TRACE(c.name);
        platform::ScriptedDeviceBus bus;
        platform::FakeClock clock;
        CommandLayer layer(bus, clock);
        test::answerHid(bus, "/dev/hidraw3", {});
        ASSERT_EQ(c.call(layer, DeviceRef::make(AccessPath::Hid, "/dev/hidraw3")), 0);
        const auto& written = bus.hidScripts["/dev/hidraw3"].written;
        ASSERT_FALSE(written.empty());
        std::vector<std::uint8_t> expected = fromHex(c.hidReport);
        expected.resize(HidReportSize, 0);
        EXPECT_EQ(written[0], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandBlocks, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
