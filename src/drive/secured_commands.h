#pragma once

// The four commands that carry a secret, each inside its own session: the secret is
// encrypted as AES-128 ECB blocks under the session key, sent, and the session closed
// (the page access-code reset sends no close). Results:
//   1 bad arguments; 2 the session failed; 3 AES failed (key or first block);
//   4 the command failed; 5 the close failed (the change of password also answers 5
//   when the second block cannot be encrypted; the page access-code reset answers 5
//   when the confirm fails).
// A command that fails after the handshake still closes its session (the close's own
// result is then not reported), so the key never outlives the call on the drive. A failed
// handshake sends no close.

#include <cstdint>
#include <span>

#include "app/device_ref.h"
#include "drive/drive_context.h"

namespace kxra::drive {

enum SecuredResult : int {
    SecuredOk = 0,
    SecuredBadArgument = 1,
    SecuredSessionFailed = 2,
    SecuredAesFailed = 3,
    SecuredCommandFailed = 4,
    SecuredCloseFailed = 5, // also: second AES block of a change, confirm of a page reset
};

// NTU_Open (FF A4) with the encrypted 16-byte password; purpose 3 / area.
[[nodiscard]] int SecuredOpenPrivateArea(DriveContext& context, const app::DeviceRef& device,
    std::uint8_t area, std::span<const std::uint8_t> password16);

// CmdChangeAreaPassword (FF A6) with the old then the new password, each its own block.
[[nodiscard]] int SecuredChangeAreaPassword(DriveContext& context, const app::DeviceRef& device,
    std::uint8_t area, std::span<const std::uint8_t> oldThenNew32);

// CmdOpenArea (FF A2): request bytes 0..3 as they are, bytes 4..19 encrypted. Waits 100 ms
// before and after the close.
[[nodiscard]] int SecuredOpenArea(DriveContext& context, const app::DeviceRef& device, std::uint8_t area,
    std::span<const std::uint8_t> request20);

// For each page firstPage .. firstPage+pageCount-1: a session of purpose 4 / 255, the
// context's page access block encrypted, CmdPageCodeSet (FF 6E) then CmdPageCodeConfirm
// (FF 6D) with the same ciphertext. No close. A page count of 0 is a bad argument.
[[nodiscard]] int SecuredPageCodeReset(
    DriveContext& context, const app::DeviceRef& device, unsigned firstPage, unsigned pageCount);

} // namespace kxra::drive
