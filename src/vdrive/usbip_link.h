#pragma once

// The USB/IP stream between the kernel's vhci-hcd and a device: 48-byte headers, all
// fields big-endian. CMD_SUBMIT (1) carries one transfer (its OUT data behind the
// header), answered by RET_SUBMIT (3) with the IN data behind it; CMD_UNLINK (2)
// withdraws a transfer, answered by RET_UNLINK (4): -104 (ECONNRESET) while that
// transfer still waited here, else 0 (its answer went out already). Transfers that
// wait (an interrupt IN before a report is there) are kept and answered as soon as
// the device has something, so other transfers are never held up behind them.

#include "vdrive/usb_drive_device.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace kxra::vdrive::usbip {

inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::uint32_t kCmdSubmit = 1, kCmdUnlink = 2, kRetSubmit = 3, kRetUnlink = 4;
inline constexpr std::uint32_t kDirectionOut = 0, kDirectionIn = 1;
inline constexpr std::int32_t kUnlinked = -104; // -ECONNRESET
// A transfer longer than this is no transfer of ours: the stream is broken.
inline constexpr std::uint32_t kMaxTransfer = 4u << 20;

struct Header {
    std::uint32_t command = 0, seqnum = 0, devid = 0, direction = 0, ep = 0;
    // CMD_SUBMIT
    std::uint32_t transferFlags = 0, transferLength = 0;
    std::int32_t startFrame = 0, numberOfPackets = 0, interval = 0;
    UsbSetup setup {};
    // CMD_UNLINK
    std::uint32_t unlinkSeqnum = 0;
};
Header parseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
std::vector<std::uint8_t> encodeHeader(const Header& h); // CMD_* (for tests and peers)
// RET_SUBMIT: devid, direction and ep 0; number_of_packets copied from the command.
std::vector<std::uint8_t> retSubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
    std::int32_t numberOfPackets, std::span<const std::uint8_t> inData);
std::vector<std::uint8_t> retUnlink(std::uint32_t seqnum, std::int32_t status);

class UsbipLink {
public:
    explicit UsbipLink(UsbDriveDevice& device)
        : m_device(device)
    {
    }
    // Bytes from the kernel, in any pieces. False when they cannot be a USB/IP stream
    // (an unknown command, an isochronous or oversized transfer): the link must end.
    bool receive(std::span<const std::uint8_t> bytes);
    // What is to be written to the kernel, in order.
    std::vector<std::uint8_t> takeOutput();
    // The drive went away: the device leaves without answering anything more.
    bool disconnected() const { return m_disconnected; }
    std::size_t waitingTransfers() const { return m_waiting.size(); }

private:
    struct Waiting {
        std::uint32_t seqnum;
        std::uint8_t endpoint;
        std::uint32_t length;
        std::int32_t numberOfPackets;
        bool in;
    };
    bool handle(const Header& h, std::span<const std::uint8_t> out);
    void answer(const Waiting& w, const UrbAnswer& a);
    void serviceWaiting();

    UsbDriveDevice& m_device;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_output;
    std::deque<Waiting> m_waiting;
    bool m_disconnected = false;
    bool m_broken = false;
};

} // namespace kxra::vdrive::usbip
