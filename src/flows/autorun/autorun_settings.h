#pragma once

// The two settings of the resident program (section "autorun") and what the settings
// dialog may offer: the administrator programs only to a user who may send the
// drive's vendor commands, and each only when it is installed.

#include "platform/platform.h"

namespace kxra::flows {

struct AutoRunSettings {
    bool useAutoRun = true; // "use_autorun": react to arriving drives
    int target = 1; // "target": 1 the tool on the drive, 2 the Lite manager, 3 the manager
};

struct AutoRunChoices {
    bool liteAvailable = false; // target 2 may be chosen
    bool managerAvailable = false; // target 3 may be chosen
};

AutoRunSettings readAutoRunSettings(platform::SettingsStore& settings);
void writeAutoRunSettings(platform::SettingsStore& settings, const AutoRunSettings& values);

// Asked each time the settings dialog opens.
AutoRunChoices autoRunChoices(platform::Platform& platform);

// The target kept on OK: an administrator program only when its choice was enabled.
int chosenTarget(int selected, const AutoRunChoices& choices);

} // namespace kxra::flows
