#pragma once

// A virtual drive as a USB 2.0 device: EP0 (descriptors from the drive's model, the
// standard, HID and Bulk-Only class requests), the Bulk-Only mass-storage interface
// and, in the HID personality, the HID interface carrying the 63-byte reports (62 on
// the wire: the device numbers no reports). Transfers come in already framed (see
// usbip_link.h); this is the device itself, free of any operating system.

#include "vdrive/bulk_only_target.h"
#include "vdrive/hid_report_channel.h"
#include "vdrive/usb_descriptors.h"

#include <array>
#include <optional>
#include <span>

namespace kxra::vdrive {

using UsbSetup = std::array<std::uint8_t, 8>;

class UsbDriveDevice {
public:
    // The device presents the personality the drive is in now.
    UsbDriveDevice(UsbDriveBackend& drive, const DriveState& atAttach);

    // One transfer. endpoint: its address (bit 7 set for IN); setup: EP0 only; out: the
    // host's data (OUT); inLength: the room the host offers (IN).
    UrbAnswer submit(std::uint8_t endpoint, const UsbSetup& setup, std::span<const std::uint8_t> out,
        std::uint32_t inLength);
    // A transfer that answered Pending, asked again: its answer once it has one.
    std::optional<UrbAnswer> retry(std::uint8_t endpoint, std::uint32_t inLength);

    // The personality switch completed: the device must leave the bus and come back
    // with its other identity.
    bool wantsReenumeration() const { return m_reenumerate; }
    bool hidPersonality() const { return m_endpoints.hidInterface >= 0; }

private:
    UrbAnswer control(const UsbSetup& setup, std::span<const std::uint8_t> out, std::uint32_t inLength);
    UrbAnswer hidIn(std::uint32_t inLength);

    UsbDriveBackend& m_drive;
    UsbEndpoints m_endpoints;
    BulkOnlyTarget m_storage;
    HidReportChannel m_hid;
    std::uint8_t m_configuration = 0;
    bool m_reenumerate = false;
};

} // namespace kxra::vdrive
