#pragma once

#include "platform/fake/scripted_device_bus.h"
#include "transport/hid_transfer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::test {

inline std::vector<std::uint8_t> fromHex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// A 63-byte input report: data bytes after the zero report id, or a status report.
inline std::vector<std::uint8_t> dataReport(const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> r(transport::HidReportSize, 0);
    for (std::size_t i = 0; i < payload.size() && i < 62; ++i)
        r[1 + i] = payload[i];
    return r;
}
inline std::vector<std::uint8_t> statusReport(std::uint8_t status)
{
    std::vector<std::uint8_t> r(transport::HidReportSize, 0);
    r[7] = status;
    return r;
}

// A HID node whose drive answers every command report: for In, `reply` in packets and
// a status report; for Out, a status report once all data reports have arrived.
inline void answerHid(platform::ScriptedDeviceBus& bus, const std::string& node,
    std::vector<std::uint8_t> reply, std::uint8_t status = 0)
{
    auto& script = bus.hidScripts[node];
    script.onWrite = [reply, status, pending = std::make_shared<long>(0)](
                         platform::ScriptedDeviceBus::HidScript& s,
                         std::span<const std::uint8_t> report) mutable {
        if (*pending > 0) {
            if (--*pending == 0)
                s.input.push_back(statusReport(status));
            return;
        }
        const long length = report[3] | report[4] << 8 | report[5] << 16 | static_cast<long>(report[6]) << 24;
        const long packets = report[7] | report[8] << 8;
        if (report[15] == 0) { // Out
            *pending = packets;
            if (packets == 0)
                s.input.push_back(statusReport(status));
            return;
        }
        for (long p = 0; p < packets; ++p) {
            std::vector<std::uint8_t> chunk;
            for (long i = p * 62; i < length && i < (p + 1) * 62; ++i)
                chunk.push_back(static_cast<std::size_t>(i) < reply.size() ? reply[i] : 0);
            s.input.push_back(dataReport(chunk));
        }
        s.input.push_back(statusReport(status));
    };
}

} // namespace kxra::test
