#pragma once

// The drive's side of its HID personality's report protocol: a command report
// (signature "TORM" in bytes 11..14), data packets of 62 bytes behind a zero report
// id, and a status report (status in byte 7) for every command. Reports here are the
// 63-byte form, report id 0 in byte 0. The same channel serves the virtual bus's
// hidraw stand-in and the HID interface of the drive presented as a USB device.

#include "vdrive/drive_access.h"

#include <array>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace kxra::vdrive {

using HidReport = std::array<std::uint8_t, 63>;

class HidReportChannel {
public:
    // Runs one command on the drive's HID personality (runDriveCommand with unit -1).
    using Runner = std::function<DriveCommandResult(std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<const std::uint8_t> out, std::size_t inLength)>;
    explicit HidReportChannel(Runner run)
        : m_run(std::move(run))
    {
    }

    // One output report from the host.
    void receive(std::span<const std::uint8_t, 63> report);
    bool hasReport() const { return !m_queue.empty(); }
    HidReport takeReport();
    void clear() { m_queue.clear(); }
    // The drive went away during a command: nothing will answer any more.
    bool gone() const { return m_gone; }

private:
    void status(std::uint8_t value, Sense s = {});
    void startCommand(std::span<const std::uint8_t, 63> r);
    void finish(const std::vector<std::uint8_t>& out, std::size_t inLength);

    Runner m_run;
    std::deque<HidReport> m_queue;
    std::array<std::uint8_t, 12> m_cdb {};
    std::vector<std::uint8_t> m_collected;
    std::size_t m_length = 0;
    std::size_t m_expectPackets = 0;
    bool m_in = true;
    bool m_gone = false;
};

} // namespace kxra::vdrive
