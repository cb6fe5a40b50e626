// The session blocks FF 80 .. FF 8B as the library sends them on the wire: every byte
// of the block, the direction, the data length and the time-out (20 s, the close 10 s).
// The drive refuses a block with a non-zero byte the command does not name, so each
// block must be exact for the handshake to pass at all.

#include "drive/secure_session.h"
#include "support_drive/spy_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

using namespace kxra;
using platform::DataDirection;

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (std::uint8_t x : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", x);
        s += b;
    }
    return s;
}

struct Sent {
    const char* cdb;
    DataDirection direction;
    std::size_t length;
    unsigned timeoutMs;
};

const Sent kSession[] = {
    { "FF 80 00 01 00 00 00 00 00 00 00 00", DataDirection::Out, 0, 20000 }, // start
    { "FF 81 00 00 00 00 00 00 00 00 00 00", DataDirection::In, 128, 20000 }, // drive key
    { "FF 82 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 128, 20000 }, // host key
    { "FF 83 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 64, 20000 }, // challenge
    { "FF 84 00 00 00 00 00 00 00 00 00 00", DataDirection::In, 64, 20000 }, // proof
    { "FF 85 00 00 00 00 00 00 00 00 00 00", DataDirection::In, 64, 20000 }, // drive challenge
    { "FF 86 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 64, 20000 }, // answer
    { "FF 87 00 00 00 00 00 00 00 00 00 00", DataDirection::Out, 64, 20000 }, // key share
    { "FF 88 00 00 00 00 00 00 00 00 00 00", DataDirection::In, 64, 20000 }, // drive key share
    { "FF 8B 00 01 03 00 00 00 00 00 00 00", DataDirection::None, 0, 20000 }, // purpose: area 1, type 3
    { "FF 8A 00 01 03 00 00 00 00 00 00 00", DataDirection::In, 8, 20000 }, // purpose read back
    { "FF 89 00 00 00 00 00 00 00 00 00 00", DataDirection::None, 0, 10000 }, // close
};

// The spy of the other tests, also noting each command's data phase and time-out.
class TimedSpy : public test::SpyBus {
public:
    using SpyBus::SpyBus;
    struct Phase {
        DataDirection direction;
        std::size_t length;
        unsigned timeoutMs;
    };
    std::vector<Phase> phases;
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        phases.push_back({ direction, data.size(), timeoutMs });
        return SpyBus::scsiCommand(unitNode, cdb, direction, data, timeoutMs);
    }
};

TEST(SessionCommandBlocks, EveryBlockDirectionLengthAndTimeOutOnTheWire)
{
    test::VirtualDriveFixture drive;
    TimedSpy spy(drive.bus());
    transport::CommandLayer commands(spy, drive.clock());
    drive::DriveContext context { commands, drive.clock(), drive.state() };
    const app::DeviceRef device = drive.manageUnit();
    std::array<std::uint8_t, 16> key {};
    ASSERT_EQ(drive::OpenSecureSession(context, device, drive::kPurposeArea, 1, key), 0);
    ASSERT_EQ(drive::CloseSecureSession(context, device), 0);

    ASSERT_EQ(spy.calls.size(), std::size(kSession));
    for (std::size_t i = 0; i < spy.calls.size(); ++i) {
        SCOPED_TRACE(kSession[i].cdb);
        EXPECT_EQ(hex(spy.calls[i].cdb), kSession[i].cdb);
        EXPECT_EQ(spy.phases[i].direction, kSession[i].direction);
        EXPECT_EQ(spy.phases[i].length, kSession[i].length);
        EXPECT_EQ(spy.phases[i].timeoutMs, kSession[i].timeoutMs);
    }
}

} // namespace
