#pragma once

// What every drive operation needs besides the DeviceRef: the command layer that
// carries its commands, the clock for its waits, the program state (DriveFound,
// OsClass), the page access block and the session's crypto settings. Built once by
// the program (or a test) and handed down; no operation keeps state in it.

#include "app/program_state.h"
#include "drive/crypto_settings.h"
#include "drive/page_access_block.h"
#include "platform/clock.h"
#include "transport/command_layer.h"

namespace kxra::drive {

// Result codes shared by every drive operation.
enum SdmCommonResult : int {
    SdmOk = 0,
    SdmBadArgument = 1,
    SdmUnknownPath = 31,
    SdmNotAnswering = 255,
};

struct DriveContext {
    transport::CommandLayer& commands;
    platform::Clock& clock;
    app::ProgramState& state;
    PageAccessBlock pageAccess = defaultPageAccessBlock();
    CryptoSettings crypto = defaultCryptoSettings();

    bool driveFound() const { return state.DriveFound.load() != 0; }
    // The access code as page commands carry it (at most 6 characters).
    std::string pageAccessCodeText() const;
};

} // namespace kxra::drive
