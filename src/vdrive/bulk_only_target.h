#pragma once

// The drive's mass-storage interface, Bulk-Only: a 31-byte command block wrapper on
// bulk OUT, the data phase, a 13-byte status wrapper on bulk IN. Logical unit 0 is the
// user unit, 1 the management unit. A failed command answers status 1 and keeps its
// sense data for REQUEST SENSE. A unit whose medium came or went (its area opened or
// closed) answers its next command, INQUIRY and REQUEST SENSE aside, with UNIT
// ATTENTION 06/28/00, once.

#include "vdrive/usb_drive_backend.h"

#include <array>
#include <span>
#include <vector>

namespace kxra::vdrive {

namespace bot {
inline constexpr std::size_t kCbwSize = 31;
inline constexpr std::size_t kCswSize = 13;
inline constexpr std::uint32_t kCbwSignature = 0x43425355; // "USBC"
inline constexpr std::uint32_t kCswSignature = 0x53425355; // "USBS"
inline constexpr std::uint8_t kMaxLun = 1;
} // namespace bot

class BulkOnlyTarget {
public:
    BulkOnlyTarget(UsbDriveBackend& drive, const DriveState& atAttach);

    UrbAnswer bulkOut(std::span<const std::uint8_t> data);
    UrbAnswer bulkIn(std::uint32_t length);
    // Bulk-Only Mass Storage Reset (class request FFh): back to waiting for a command.
    void reset();
    // CLEAR_FEATURE(ENDPOINT_HALT) on the bulk IN or OUT pipe.
    void clearHalt(bool inPipe);

private:
    enum class Phase { Command, DataOut, DataIn, Status, Lost, NeedsReset };
    struct Unit {
        Sense sense; // kept for REQUEST SENSE; {0,0,0}: none
        bool medium = false; // as the host last learnt it
    };
    UrbAnswer execute();
    void finish(std::uint8_t status, std::uint32_t residue);
    std::vector<std::uint8_t> requestSense(Unit& unit, std::size_t allocation);

    UsbDriveBackend& m_drive;
    std::array<Unit, 2> m_units {};
    Phase m_phase = Phase::Command;
    bool m_inHalted = false;
    // the command in progress
    std::uint32_t m_tag = 0;
    std::uint32_t m_hostLength = 0;
    bool m_hostIn = false;
    std::uint8_t m_lun = 0;
    std::vector<std::uint8_t> m_cdb;
    std::vector<std::uint8_t> m_out;
    std::vector<std::uint8_t> m_in;
    std::size_t m_inSent = 0;
    std::uint8_t m_status = 0;
    std::array<std::uint8_t, bot::kCswSize> m_csw {};
};

} // namespace kxra::vdrive
