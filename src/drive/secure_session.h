#pragma once

// The key handshake that precedes every command carrying a secret. Each secured command is
// one complete session: a fresh host RSA key, the exchange with the drive (FF 80 .. FF 88,
// then the purpose FF 8B / FF 8A for types 2..4), a 16-byte session key, one command, close.
// The host keeps no session object; a failed handshake leaves the drive's session open and
// the caller sends no close.

#include <cstdint>
#include <span>

#include "app/device_ref.h"
#include "drive/drive_context.h"

namespace kxra::drive {

// Results of OpenSecureSession. A failing exchange command answers its own opcode byte.
enum SessionResult : int {
    SessionOk = 0,
    SessionBadArgument = 1,
    SessionHostKeyFailed = 2, // MakeVerifyRSAKey failed
    SessionSelfCheckEncrypt = 5, // host key self-check: encryption of M failed
    SessionSelfCheckDecrypt = 6, // host key self-check: decryption failed
    SessionSelfCheckException = 7,
    SessionSelfCheckMismatch = 8, // M did not come back
    SessionStartFailed = 128, // FF 80
    SessionDriveKeyFailed = 129, // FF 81, or a clamp below a modulus failed
    SessionHostKeyRefused = 130, // FF 82
    SessionChallengeRefused = 131, // FF 83
    SessionBadProof = 132, // FF 84: command, arithmetic or the proof is not M
    SessionDriveChallengeFailed = 133, // FF 85
    SessionAnswerFailed = 134, // FF 86 or the arithmetic of the answer
    SessionKeyShareFailed = 135, // FF 87 or its arithmetic
    SessionDriveKeyShareFailed = 136, // FF 88 or its arithmetic
    SessionCloseFailed = 137, // FF 89 (CloseSecureSession)
    SessionPurposeMismatch = 138, // FF 8A failed or answered another type
    SessionPurposeRefused = 139, // FF 8B
};

// Session purposes the system uses.
inline constexpr std::uint8_t kPurposeArea = 3; // value = area index
inline constexpr std::uint8_t kPurposePageReset = 4; // value 255
inline constexpr std::uint8_t kPurposePageResetValue = 255;

// Time-outs of the session commands.
inline constexpr unsigned kSessionTimeoutS = 20;
inline constexpr unsigned kSessionCloseTimeoutS = 10;

// Runs the handshake and writes the session key to keyOut (cleared first; written only on
// success). Every secret of the exchange (d_h, M, R2, z, the key) lives in wiped buffers.
[[nodiscard]] int OpenSecureSession(DriveContext& context, const app::DeviceRef& device,
    std::uint8_t purposeType, std::uint8_t purposeValue, std::span<std::uint8_t, 16> keyOut);

// Waits 50 ms, sends the close (FF 89, no data, 10 s), waits 100 ms. 0; 1 unknown route;
// 137 the command failed.
[[nodiscard]] int CloseSecureSession(DriveContext& context, const app::DeviceRef& device);

} // namespace kxra::drive
