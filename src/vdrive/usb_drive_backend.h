#pragma once

// The drive behind a USB device presentation: its folder, reached through the same
// locked load-run-save path every other process takes, so that kxra-vdrive's other
// commands (inspect, fault, unplug) keep working while the drive is attached.

#include "vdrive/drive_access.h"

#include <optional>

namespace kxra::vdrive {

class UsbDriveBackend {
public:
    virtual ~UsbDriveBackend() = default;
    // One command to unit 0 or 1, or to the HID personality (-1).
    virtual DriveCommandResult run(int unit, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<const std::uint8_t> out, std::size_t inLength)
        = 0;
    // The state now; nothing when it cannot be read.
    virtual std::optional<DriveState> state() = 0;
    // A GET_DESCRIPTOR on EP0 (counts the personality switch).
    virtual DescriptorAnswer descriptor(std::uint8_t type, std::uint8_t index) = 0;
};

class FolderDriveBackend : public UsbDriveBackend {
public:
    explicit FolderDriveBackend(DrivePaths paths)
        : m_paths(std::move(paths))
    {
    }
    DriveCommandResult run(int unit, std::span<const std::uint8_t> cdb, platform::DataDirection direction,
        std::span<const std::uint8_t> out, std::size_t inLength) override
    {
        return runDriveCommand(m_paths, unit, cdb, direction, out, inLength);
    }
    std::optional<DriveState> state() override
    {
        DriveLock lock(m_paths);
        return loadState(m_paths, nullptr);
    }
    DescriptorAnswer descriptor(std::uint8_t type, std::uint8_t index) override
    {
        return answerDescriptorRequest(m_paths, type, index);
    }

private:
    DrivePaths m_paths;
};

// What a transfer came to.
struct UrbAnswer {
    enum class Kind {
        Done, // answered now
        Pending, // an IN transfer that waits (a HID report not yet there, a lost reply)
        Disconnect, // the drive went away: the device leaves the bus without answering
    };
    Kind kind = Kind::Done;
    std::int32_t status = 0; // 0, or -32 (EPIPE) for a stall
    std::vector<std::uint8_t> data; // IN: the bytes sent to the host
    std::uint32_t accepted = 0; // OUT: the bytes taken

    static UrbAnswer stall()
    {
        UrbAnswer a;
        a.status = -32;
        return a;
    }
    static UrbAnswer in(std::vector<std::uint8_t> bytes)
    {
        UrbAnswer a;
        a.data = std::move(bytes);
        return a;
    }
    static UrbAnswer out(std::size_t bytes)
    {
        UrbAnswer a;
        a.accepted = static_cast<std::uint32_t>(bytes);
        return a;
    }
    static UrbAnswer pending()
    {
        UrbAnswer a;
        a.kind = Kind::Pending;
        return a;
    }
    static UrbAnswer disconnect()
    {
        UrbAnswer a;
        a.kind = Kind::Disconnect;
        return a;
    }
};

} // namespace kxra::vdrive
