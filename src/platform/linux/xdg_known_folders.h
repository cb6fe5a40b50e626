#pragma once

#include "platform/known_folders.h"

namespace kxra::platform {

// The XDG base directories: application data = $XDG_DATA_HOME (~/.local/share),
// Startup = $XDG_CONFIG_HOME/autostart (~/.config/autostart), the desktop from the
// user's user-dirs, programs under /usr/local.
class XdgSpecialFolders : public SpecialFolders {
public:
    std::optional<std::string> path(SpecialFolder folder) override;
};

} // namespace kxra::platform
