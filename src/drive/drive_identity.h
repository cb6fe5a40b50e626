#pragma once

// Is the attached drive an accepted model, and the very drive admitted at start? Every
// handler that touches the drive asks first. The library shows nothing: when the answer
// is no, *message (when given) holds the message box the caller shows.

#include "app/ui_port.h"
#include "drive/drive_context.h"
#include "strings/message_ids.h"

#include <string>

namespace kxra::drive {

// Message numbers of the identity checks.
namespace identity_message {
inline constexpr int NotFirstDrive = strings::msg::NotTheFirstDrive;
inline constexpr int NotConnected = strings::msg::IdentityNotConnected;
inline constexpr int NotConnectedEnd = strings::msg::IdentityNotConnectedEnd;
inline constexpr int IdError = strings::msg::IdentityIdError;
inline constexpr int OtherMasterKey = strings::msg::OtherMasterKey;
} // namespace identity_message

// 1 when the drive's USB ids are one of the accepted models' (ProgramName is then set);
// 0 otherwise, with the message.
[[nodiscard]] int CheckAcceptedDrive(
    DriveContext& context, const app::DeviceRef& device, app::UiMessage* message = nullptr);

// 1 when the drive is accepted and its page 2 bytes 0..127 equal AdmittedIdentity; 0
// otherwise, with the message (msg::NotTheFirstDrive when firstConnection, else msg::OtherMasterKey, for
// another key).
[[nodiscard]] int CheckDriveIdentity(DriveContext& context, const app::DeviceRef& device,
    bool firstConnection, app::UiMessage* message = nullptr);

// The model name of the drive's product id; modelName is left untouched for an unknown
// id or when the ids cannot be read. Always 0.
int ModelName(DriveContext& context, const app::DeviceRef& device, std::string& modelName);

} // namespace kxra::drive
