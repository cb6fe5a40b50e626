#pragma once

// Appends one record to the operation log the drive keeps for its administrator in
// pages 7..11 (the ring logic is in operation_log_ring.h). The library shows nothing:
// when writing fails, *message (when given) holds the box the caller shows.

#include "app/ui_port.h"
#include "drive/drive_context.h"
#include "drive/operation_log_ring.h"

#include <string_view>

namespace kxra::drive {

// 1 written; 0 failed (message "SYSTEM-ERROR: SDM_LoadPage" or "SYSTEM-ERROR: SDM_SavePage")
// or logging switched off by a format byte of 2 or more (no message). The record holds
// the event, the clock's calendar time and, as text, callerText for event 1, otherwise
// the computer name (up to 15 characters). A failure part-way is not undone: each page
// written is whole, so the ring stays readable.
[[nodiscard]] int WriteOperationLog(DriveContext& context, const app::DeviceRef& device,
    std::uint8_t eventCode, const LogText& callerText, std::string_view computerName,
    app::UiMessage* message = nullptr);

} // namespace kxra::drive
