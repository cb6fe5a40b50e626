#pragma once

#include "platform/known_folders.h"

namespace kxra::platform::win {

// The shell's known folders: application data = the roaming application-data folder,
// Startup = the user's Startup folder, the desktop, the program-files folder
// ("C:\Program Files" when the shell does not tell), and as the runtime folder a private
// folder of this user, "Kestrel\run" in the local application-data folder (created on
// first use).
class ShellKnownFolders : public SpecialFolders {
public:
    std::optional<std::string> path(SpecialFolder folder) override;
};

} // namespace kxra::platform::win
