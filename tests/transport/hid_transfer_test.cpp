// Framing of vendor commands in 63-byte reports, and every way a report exchange fails.

#include "platform/env_guard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "support/temp_dir.h"
#include "transport/command_layer.h"
#include "transport/command_trace.h"
#include "transport_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace kxra;
using namespace kxra::transport;
using platform::DataDirection;
using Script = platform::ScriptedDeviceBus::HidScript;

namespace {

const std::string node = "/dev/hidraw3";
const std::array<std::uint8_t, 12> readCdb { 0xFF, 0x63, 0x00, 0x01 };

std::vector<std::uint8_t> pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
}

TEST(HidFraming, DataTravelsIn62BytePacketsBothWays)
{
    struct Case {
        std::size_t length;
        std::size_t packets;
    };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 62, 1 }, { 63, 2 }, { 124, 2 }, { 125, 3 }, { 1024, 17 } };
    for (const auto& [length, packets] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(hidPacketCount(length), packets);
        platform::ScriptedDeviceBus bus;
        platform::FakeClock clock;
        HidChannel channel(bus, clock);
        const std::vector<std::uint8_t> data = pattern(length);

        test::answerHid(bus, node, data);
        std::vector<std::uint8_t> in(length, 0xEE);
        ASSERT_EQ(channel.HidTransfer(node, readCdb, DataDirection::In, in), 0);
        EXPECT_EQ(in, data);
        Script& s = bus.hidScripts[node];
        EXPECT_EQ(s.written.size(), 1u);
        EXPECT_EQ(s.reads, static_cast<int>(packets + 1)); // data reports and the status report
        EXPECT_EQ(s.opens, 1);
        EXPECT_EQ(s.closes, 1);

        bus.hidScripts.clear();
        test::answerHid(bus, node, {});
        std::vector<std::uint8_t> out = data;
        const std::array<std::uint8_t, 12> writeCdb { 0xFF, 0x62, 0x00, 0x01 };
        ASSERT_EQ(channel.HidTransfer(node, writeCdb, DataDirection::Out, out), 0);
        Script& w = bus.hidScripts[node];
        ASSERT_EQ(w.written.size(), packets + 1);
        std::vector<std::uint8_t> carried;
        for (std::size_t p = 1; p < w.written.size(); ++p) {
            EXPECT_EQ(w.written[p][0], 0); // report id
            carried.insert(carried.end(), w.written[p].begin() + 1, w.written[p].end());
        }
        std::vector<std::uint8_t> expected = data;
        expected.resize(packets * 62, 0); // the last packet is zero-padded
        EXPECT_EQ(carried, expected);
        EXPECT_EQ(w.reads, 1);
    }
}

struct Failure {
    const char* name;
    DataDirection direction;
    std::size_t length;
    std::function<void(platform::ScriptedDeviceBus&)> arrange;
    int result;
};

TEST(HidFraming, EveryFailureHasItsCode)
{
    auto answering = [](std::uint8_t status) {
        return
            [status](platform::ScriptedDeviceBus& bus) { test::answerHid(bus, node, pattern(100), status); };
    };
    const Failure cases[] = {
        { "node missing", DataDirection::In, 10, [](auto&) {}, 2 },
        { "node refused", DataDirection::In, 10, [](auto& bus) { bus.hidScripts[node].openError = EACCES; },
            2 },
        { "queue not flushed", DataDirection::In, 10,
            [](auto& bus) { bus.hidScripts[node].flushError = EIO; }, 3 },
        { "command report not written", DataDirection::In, 10,
            [](auto& bus) { bus.hidScripts[node].failWriteIndex = 0; }, 4 },
        { "drive silent: time-out on read", DataDirection::In, 10, [](auto& bus) { bus.hidScripts[node]; },
            5 },
        { "short report", DataDirection::In, 10,
            [](auto& bus) {
                auto& s = bus.hidScripts[node];
                s.onWrite = [](Script& s2, auto) { s2.input.push_back(std::vector<std::uint8_t>(62, 0)); };
            },
            5 },
        { "unplugged mid-transfer", DataDirection::In, 100,
            [&](auto& bus) {
                answering(0)(bus);
                bus.hidScripts[node].unplugAfterReads = 1;
            },
            5 },
        { "status non-zero after a read, data complete", DataDirection::In, 100, answering(3), 6 },
        { "data report not written", DataDirection::Out, 100,
            [&](auto& bus) {
                answering(0)(bus);
                bus.hidScripts[node].failWriteIndex = 2;
            },
            7 },
        { "drive silent after a write: time-out", DataDirection::Out, 100,
            [](auto& bus) { bus.hidScripts[node]; }, 8 },
        { "status non-zero after a write", DataDirection::Out, 100, answering(1), 9 },
        { "None reads the status report", DataDirection::None, 0, answering(0), 0 },
        { "above 1,024 bytes", DataDirection::In, 1025, answering(0), 1 },
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedDeviceBus bus;
        platform::FakeClock clock;
        HidChannel channel(bus, clock);
        c.arrange(bus);
        std::vector<std::uint8_t> data(c.length);
        EXPECT_EQ(channel.HidTransfer(node, readCdb, c.direction, data), c.result);
        if (auto it = bus.hidScripts.find(node); it != bus.hidScripts.end()) {
            EXPECT_EQ(it->second.opens, it->second.closes); // every path closes the node
        }
    }
    // Only FFh blocks of at most 12 bytes travel this way.
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    HidChannel channel(bus, clock);
    test::answerHid(bus, node, {});
    const std::array<std::uint8_t, 6> inquiry { 0x12, 0, 0, 0, 44, 0 };
    std::array<std::uint8_t, 44> reply {};
    EXPECT_EQ(channel.HidTransfer(node, inquiry, DataDirection::In, reply), 1);
    EXPECT_EQ(channel.HidTransfer(node, std::array<std::uint8_t, 13> { 0xFF }, DataDirection::None, {}), 1);
    EXPECT_EQ(bus.hidScripts[node].opens, 0);
}

TEST(HidFraming, ReadsWaitTheCommandsTimeOut)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    bus.hidScripts[node]; // a drive that never answers
    std::array<std::uint8_t, 20> payload {};
    EXPECT_EQ(layer.CmdOpenArea(DeviceRef::make(AccessPath::Hid, node), 0, payload), 8);
    EXPECT_EQ(bus.hidScripts[node].readTimeouts, (std::vector<unsigned> { 40000 }));
    std::array<std::uint8_t, 512> page {};
    EXPECT_EQ(layer.CmdReadPage(DeviceRef::make(AccessPath::Hid, node), 1, "A", page), 5);
    EXPECT_EQ(bus.hidScripts[node].readTimeouts.back(), 10000u);
}

TEST(HidFraming, DiscardingTransferDropsTheReplyAndFlushes)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    test::answerHid(bus, node, pattern(512), 7); // even a failing status is not looked at
    AreaTable table;
    table.bytes.fill(0x11);
    EXPECT_EQ(layer.CmdReadAreaTableDiscarding(DeviceRef::make(AccessPath::Hid, node), table), 0);
    EXPECT_EQ(table.bytes, AreaTable {}.bytes);
    const Script& s = bus.hidScripts[node];
    EXPECT_EQ(s.reads, 9); // 512 bytes: 9 data reports, no status report
    EXPECT_EQ(s.flushes, 2);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::uint64_t> { 10 }));

    bus.hidScripts[node].flushError = EIO;
    EXPECT_EQ(layer.CmdReadAreaTableDiscarding(DeviceRef::make(AccessPath::Hid, node), table), 3);

    // The same request on the SCSI route is the ordinary read.
    bus.onScsi = [](const auto&, std::span<std::uint8_t> d) {
        d[0] = 2;
        return platform::ScsiOutcome {};
    };
    EXPECT_EQ(
        layer.CmdReadAreaTableDiscarding(DeviceRef::make(AccessPath::DriveLetter, "/dev/sdb"), table), 0);
    EXPECT_EQ(table.areaCount(), 2);
}

TEST(HidFraming, InfoBlockOverHidIs512Bytes)
{
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    std::vector<std::uint8_t> reply = pattern(512);
    test::answerHid(bus, node, reply);
    InfoBlock info;
    ASSERT_EQ(layer.CmdReadInfoBlock(DeviceRef::make(AccessPath::Hid, node), info), 0);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), info.bytes.begin()));
    EXPECT_EQ(info.bytes[512], 0);
    const auto& cmd = bus.hidScripts[node].written[0];
    EXPECT_EQ(cmd[1], 0x04);
    EXPECT_EQ(cmd[2], 0x01);
    EXPECT_EQ(cmd[3], 0x00); // 512 = 00 02 00 00
    EXPECT_EQ(cmd[4], 0x02);
    EXPECT_EQ(cmd[7], 9); // packets
    EXPECT_EQ(cmd[22], 0x80); // command byte 8
}

TEST(CommandTrace, OneLinePerCommandAndPerReport)
{
    test::TempDir dir;
    CommandTrace trace((dir / "trace.txt").string());
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock, &trace);
    std::array<std::uint8_t, 62> version {};
    bus.onScsi = [](const auto&, std::span<std::uint8_t> d) {
        d[0] = '1';
        return platform::ScsiOutcome {};
    };
    EXPECT_EQ(layer.CmdReadVersionBlock(DeviceRef::make(AccessPath::DriveLetter, "/dev/sdb"), version), 0);
    test::answerHid(bus, node, {});
    EXPECT_EQ(layer.CmdCloseArea(DeviceRef::make(AccessPath::Hid, node), 1), 0);

    std::ifstream in(dir / "trace.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "C 0 ff0301000000000000000000 In 62 0 31" + std::string(122, '0'));
    EXPECT_EQ(lines[1].substr(0, 4), "H w ");
    EXPECT_EQ(lines[1].size(), 4u + 126u);
    EXPECT_EQ(lines[1].substr(4, 6), "00a500");
    EXPECT_EQ(lines[2].substr(0, 4), "H r ");
    EXPECT_EQ(lines[3], "C 1 ffa500010000000000000000 Out 0 0 -");
}

} // namespace

namespace {

TEST(BothRoutes, TheSameCommandGivesTheSameAnswer)
{
    // A drive reachable both ways: its version block through SG_IO and through reports.
    std::vector<std::uint8_t> versionBlock(62, ' ');
    const std::string text = "1.0 KESTREL";
    std::copy(text.begin(), text.end(), versionBlock.begin());
    std::fill(versionBlock.begin() + 50, versionBlock.begin() + 54, 0);
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    CommandLayer layer(bus, clock);
    bus.onScsi = [&](const auto&, std::span<std::uint8_t> d) {
        std::copy(versionBlock.begin(), versionBlock.end(), d.begin());
        return platform::ScsiOutcome {};
    };
    test::answerHid(bus, node, versionBlock);
    VersionBlock viaScsi, viaHid;
    ASSERT_EQ(layer.CmdReadVersionBlock(DeviceRef::make(AccessPath::DriveLetter, "/dev/sdc"), viaScsi), 0);
    ASSERT_EQ(layer.CmdReadVersionBlock(DeviceRef::make(AccessPath::Hid, node), viaHid), 0);
    EXPECT_EQ(viaScsi.bytes, viaHid.bytes);
    EXPECT_TRUE(viaHid.isForm1());
}

TEST(CommandTrace, NamedByTheEnvironment)
{
    test::TempDir dir;
    const std::string file = (dir / "kxra-trace-test.txt").string();
    test::EnvGuard env;
    env.set("KXRA_TRACE", std::nullopt);
    EXPECT_EQ(CommandTrace::fromEnvironment(), nullptr);
    env.set("KXRA_TRACE", file);
    auto trace = CommandTrace::fromEnvironment();
    env.set("KXRA_TRACE", std::nullopt);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->file(), file);
}

} // namespace
