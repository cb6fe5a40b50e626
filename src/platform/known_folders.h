#pragma once

#include <optional>
#include <string>

namespace kxra::platform {

enum class SpecialFolder {
    ApplicationData, // XDG data home
    Startup, // XDG autostart folder
    Desktop, // the user's desktop folder
    ProgramFiles, // where programs are installed
    Runtime, // the user's private folder of this session (lock files, the background monitor's pid)
};

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    // The folder's path without trailing separator, or nothing when it cannot be determined.
    virtual std::optional<std::string> path(SpecialFolder folder) = 0;
};

} // namespace kxra::platform
