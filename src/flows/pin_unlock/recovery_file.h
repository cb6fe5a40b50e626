#pragma once

// The Password-Recovery file: what the user sends the administrator when the password
// is lost. 3,072 raw bytes, all encrypted pieces under the administrator's public key
// of page 2 (only the administrator's tool can read them):
//
//   0     2560  log pages 7..11, each as eight encrypted 64-byte blocks; bytes 6..7 of
//               each of the 21 records (spare bytes after the time) salted first
//   2560  64    encrypted block A: record bytes 0..31, salt (24), "KESTREL\0"
//   2624  64    encrypted block B: record bytes 32..63, the same salt, "KESTREL\0"
//   2688  4     the UserID-code as page 3 bytes 7..10 hold it
//   2692  308   zero
//   3000  64    the ID-Name of page 2, as it stands
//   3064  8     "KESTREL\0"
//
// The record is the encrypted password record of page 13 (when its byte 276 is 1) or
// of page 2. Salt values come from the operating system's generator, 0..32767 each.

#include "app/ui_port.h"
#include "drive/drive_context.h"
#include "flows/flow_context.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxra::flows {

inline constexpr std::size_t kRecoveryFileSize = 3072;
using RecoveryFileBytes = std::array<std::uint8_t, kRecoveryFileSize>;

namespace recovery_layout {
inline constexpr std::size_t LogPages = 0;
inline constexpr std::size_t BlockA = 2560;
inline constexpr std::size_t BlockB = 2624;
inline constexpr std::size_t UserIdCode = 2688;
inline constexpr std::size_t IdName = 3000;
inline constexpr std::size_t Mark = 3064;
} // namespace recovery_layout

enum RecoveryResult : int {
    RecoveryOk = 0,
    RecoveryLoadFailed = 1, // a page could not be read ("SYSTEM-ERROR: SDM_LoadPage")
    RecoveryEncryptFailed = 2, // EXP_MOD_REV failed, e.g. no administrator key
    RecoveryRandomFailed = 3, // the operating system's generator failed
};

// Reads pages 2, 3, 13 and 7..11 and builds the file. Changes nothing on the drive.
// On failure *message (when given) holds the box to show and out is all zero.
[[nodiscard]] int buildRecoveryFile(drive::DriveContext& context, const app::DeviceRef& device,
    RecoveryFileBytes& out, app::UiMessage* message = nullptr);

// The file name suggested for the ID-Name: a plain name in the chosen folder, never a
// path. Separators and control characters become '_'; a name of dots only, or none,
// becomes "Password-Recovery".
std::string recoveryFileBaseName(std::string_view idName);

// The "Recover Password" button: identity check, build, the notice, the file name
// question, the write. True when a complete file was written.
[[nodiscard]] bool saveRecoveryFile(FlowContext& context);

} // namespace kxra::flows
