#pragma once

// Vendor commands tunnelled through the drive's HID personality: one 63-byte command
// report, 62-byte data packets behind a zero report id, one status report.

#include "platform/clock.h"
#include "platform/device_bus.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kxra::transport {

class CommandTrace;

inline constexpr std::size_t HidReportSize = 63;
inline constexpr std::size_t HidPacketData = 62;
inline constexpr std::size_t HidMaxData = 1024;
inline constexpr unsigned HidDefaultTimeoutMs = 10000;
using HidReport = std::array<std::uint8_t, HidReportSize>;

// Data packets for a transfer of `length` bytes: 0, 1 up to 62 bytes, else ceil(length / 62).
std::uint32_t hidPacketCount(std::size_t length);

// The HidCommandReport: command word in 1..2, length in 3..6, packets in 7..10, "TORM" in
// 11..14, 1 in 15 when data flows from the drive (In or None), command bytes 3..11 in 17..25.
// The command block is read up to 12 bytes; missing bytes count as zero.
HidReport buildHidCommandReport(
    std::span<const std::uint8_t> cdb, platform::DataDirection direction, std::uint32_t length);

// Byte 7 of the status report that ends every command; 0 is success.
inline std::uint8_t hidStatus(std::span<const std::uint8_t> report)
{
    return report.size() > 7 ? report[7] : 0xFF;
}

class HidChannel {
public:
    HidChannel(platform::DeviceBus& bus, platform::Clock& clock, CommandTrace* trace = nullptr)
        : m_bus(bus)
        , m_clock(clock)
        , m_trace(trace)
    {
    }

    // 0 success; 1 bad argument (command block empty, longer than 12, not beginning with
    // FFh, data above 1,024 bytes, bad direction); 2 path not opened; 3 input queue not
    // flushed; 4 command report not written; 5 input report not read (within timeoutMs);
    // 6 status non-zero after a read; 7 data report not written; 8 status report not read
    // after a write; 9 status non-zero after a write. timeoutMs 0 means 10 s.
    [[nodiscard]] int HidTransfer(const std::string& path, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs = 0);

    // As HidTransfer, but an In transfer reads and drops its data reports and no status
    // report; both directions flush the input queue at the end (failure 3), wait 10 ms.
    [[nodiscard]] int HidTransferDiscarding(const std::string& path, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs = 0);

private:
    [[nodiscard]] int transfer(const std::string& path, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs, bool discarding);
    [[nodiscard]] bool writeReport(platform::HidPort& port, const HidReport& report);
    [[nodiscard]] bool readReport(platform::HidPort& port, HidReport& report, unsigned timeoutMs);

    platform::DeviceBus& m_bus;
    platform::Clock& m_clock;
    CommandTrace* m_trace;
};

} // namespace kxra::transport
