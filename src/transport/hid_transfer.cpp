#include "transport/hid_transfer.h"

#include "platform/secure_memory.h"
#include "transport/byte_order.h"
#include "transport/command_trace.h"

#include <algorithm>

namespace kxra::transport {

using platform::DataDirection;

std::uint32_t hidPacketCount(std::size_t length)
{
    if (length == 0)
        return 0;
    return static_cast<std::uint32_t>((length + HidPacketData - 1) / HidPacketData);
}

HidReport buildHidCommandReport(
    std::span<const std::uint8_t> cdb, DataDirection direction, std::uint32_t length)
{
    HidReport r {};
    auto cdbByte = [&](std::size_t i) -> std::uint8_t { return i < cdb.size() && i < 12 ? cdb[i] : 0; };
    r[0] = 0; // report id
    r[1] = cdbByte(1); // command word: command bytes 1 and 2
    r[2] = cdbByte(2);
    writeLe32(r, 3, length);
    writeLe32(r, 7, hidPacketCount(length));
    r[11] = 'T'; // signature
    r[12] = 'O';
    r[13] = 'R';
    r[14] = 'M';
    r[15] = direction == DataDirection::Out ? 0 : 1; // 1: data flows from the drive
    r[16] = 0;
    for (std::size_t i = 3; i < 12; ++i)
        r[17 + (i - 3)] = cdbByte(i);
    return r;
}

bool HidChannel::writeReport(platform::HidPort& port, const HidReport& report)
{
    const int n = port.write(report);
    if (m_trace != nullptr && n == static_cast<int>(HidReportSize))
        m_trace->report(true, report);
    return n == static_cast<int>(HidReportSize);
}

bool HidChannel::readReport(platform::HidPort& port, HidReport& report, unsigned timeoutMs)
{
    report.fill(0);
    const int n = port.read(report, timeoutMs);
    if (n != static_cast<int>(HidReportSize))
        return false;
    if (m_trace != nullptr)
        m_trace->report(false, report);
    return true;
}

int HidChannel::HidTransfer(const std::string& path, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    return transfer(path, cdb, direction, data, timeoutMs, false);
}

int HidChannel::HidTransferDiscarding(const std::string& path, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs)
{
    return transfer(path, cdb, direction, data, timeoutMs, true);
}

int HidChannel::transfer(const std::string& path, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs, bool discarding)
{
    if (path.empty() || cdb.empty() || cdb.size() > 12 || cdb[0] != 0xFF || data.size() > HidMaxData)
        return 1;
    if (direction != DataDirection::In && direction != DataDirection::Out && direction != DataDirection::None)
        return 1;
    if (timeoutMs == 0)
        timeoutMs = HidDefaultTimeoutMs;
    // A None command carries no data whatever buffer it comes with.
    const std::size_t length = direction == DataDirection::None ? 0 : data.size();
    const std::uint32_t packets = hidPacketCount(length);

    int error = 0;
    std::unique_ptr<platform::HidPort> port = m_bus.openHid(path, &error);
    if (!port)
        return 2;
    if (port->flushInput() != 0)
        return 3;
    if (!writeReport(*port, buildHidCommandReport(cdb, direction, static_cast<std::uint32_t>(length))))
        return 4;

    // Reports may carry secured payloads: wiped when done.
    platform::WipedArray<HidReportSize> report;
    if (direction == DataDirection::Out) {
        for (std::uint32_t p = 0; p < packets; ++p) {
            report.clear();
            const std::size_t at = p * HidPacketData;
            const std::size_t n = std::min(HidPacketData, length - at);
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, report.bytes().begin() + 1);
            if (!writeReport(*port, report.bytes()))
                return 7;
        }
        if (!readReport(*port, report.bytes(), timeoutMs))
            return 8;
        if (hidStatus(report.bytes()) != 0)
            return 9;
    } else {
        for (std::uint32_t p = 0; p < packets; ++p) {
            if (!readReport(*port, report.bytes(), timeoutMs))
                return 5;
            if (!discarding) {
                const std::size_t at = p * HidPacketData;
                const std::size_t n = std::min(HidPacketData, length - at);
                std::copy_n(report.bytes().begin() + 1, n, data.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        if (!discarding) {
            if (!readReport(*port, report.bytes(), timeoutMs))
                return 5;
            if (hidStatus(report.bytes()) != 0)
                return 6;
        }
    }
    if (discarding) {
        if (port->flushInput() != 0)
            return 3;
        m_clock.sleepMs(10);
    }
    return 0;
}

} // namespace kxra::transport
