#pragma once

// The controller of a virtual drive: answers one command block against the
// drive's state and unit images, as the drive's firmware would.

#include "platform/device_bus.h"
#include "vdrive/drive_state.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kxra::vdrive {

// Sense key, additional sense code and qualifier of a refusal.
struct Sense {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    bool operator==(const Sense&) const = default;
};

namespace sense {
inline constexpr Sense kInvalidOpcode { 0x05, 0x20, 0x00 };
inline constexpr Sense kInvalidFieldInCdb { 0x05, 0x24, 0x00 };
inline constexpr Sense kInvalidFieldInData { 0x05, 0x26, 0x00 };
inline constexpr Sense kLbaOutOfRange { 0x05, 0x21, 0x00 };
inline constexpr Sense kSequenceError { 0x05, 0x2C, 0x00 }; // session step out of order, no session
inline constexpr Sense kNotAuthorized { 0x07, 0x74, 0x71 }; // wrong password, code or answer
inline constexpr Sense kWriteProtected { 0x07, 0x27, 0x00 };
inline constexpr Sense kMediumNotPresent { 0x02, 0x3A, 0x00 }; // area closed
inline constexpr Sense kPageNotReady { 0x02, 0x04, 0x00 }; // page not initialised
inline constexpr Sense kInternalFailure { 0x04, 0x44, 0x00 };
} // namespace sense

struct CommandReply {
    std::uint8_t status = 0; // 0 GOOD, 2 CHECK CONDITION
    Sense senseCode; // valid when status is 2
    std::vector<std::uint8_t> data; // the data phase towards the host (In)
    bool good() const { return status == 0; }
    // The 18 bytes of fixed-format sense data.
    std::array<std::uint8_t, 18> senseBytes() const;
};

// Word 0 of an area's status: the area exists (index + 1).
inline std::uint32_t areaExistsWord(int area)
{
    return static_cast<std::uint32_t>(area + 1);
}
// The protection word an area reports while a password guards it.
inline std::uint32_t areaProtectWord(int area)
{
    return 0x00000100u + static_cast<std::uint32_t>(area + 1);
}

class Controller {
public:
    Controller(DriveState& state, const DrivePaths& paths)
        : m_state(state)
        , m_paths(paths)
    {
    }

    // unit: 0 or 1 for a command sent to a unit, -1 for the HID personality.
    // out: the host's data (Out); inLength: room the host offers (In).
    CommandReply execute(int unit, std::span<const std::uint8_t> cdb, platform::DataDirection direction,
        std::span<const std::uint8_t> out, std::size_t inLength);

    // The 528-byte information block as unit `unit` answers it.
    std::array<std::uint8_t, 528> infoBlock(int unit) const;
    std::array<std::uint8_t, 44> inquiryData(int unit) const;
    std::array<std::uint8_t, 62> versionBlock() const;
    std::array<std::uint8_t, 512> areaTable() const;

private:
    struct Call {
        int unit;
        std::span<const std::uint8_t> cdb;
        platform::DataDirection direction;
        std::span<const std::uint8_t> out;
        std::size_t inLength;
    };
    static bool isNoDataPublic(const Call& c)
    {
        return c.out.empty() && (c.direction != platform::DataDirection::In || c.inLength == 0);
    }
    CommandReply standardCommand(const Call& c);
    CommandReply vendorCommand(const Call& c);
    CommandReply sessionCommand(const Call& c);
    CommandReply readWrite(const Call& c, bool write);
    CommandReply pageCommand(const Call& c);
    CommandReply areaCommand(const Call& c);
    CommandReply securedCommand(const Call& c);

    // Decrypts 16-byte blocks with the session key, when a session with this purpose is open.
    bool sessionDecrypt(int purposeType, int purposeValue, std::span<const std::uint8_t> in,
        std::span<std::uint8_t> out, CommandReply& refusal);
    bool eraseUnit(int unit);

    DriveState& m_state;
    DrivePaths m_paths;
};

CommandReply refuse(Sense s);
CommandReply good(std::vector<std::uint8_t> data = {});

} // namespace kxra::vdrive
