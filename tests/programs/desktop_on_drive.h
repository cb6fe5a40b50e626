#pragma once

// The desktop program on a virtual drive, started as a user starts it: the launcher
// starts its copy and ends; the copy is ended by its process id when the test is done.

#include "programs/virtual_bus_drive.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kxra::test {

class DesktopOnDrive {
public:
    // Creates and plugs the drive (kxra-vdrive create OPTIONS...).
    explicit DesktopOnDrive(const std::vector<std::string>& options);
    ~DesktopOnDrive();

    std::filesystem::path copy() const;
    std::filesystem::path trace() const { return drive.bus().parent_path() / "desktop.trace"; }
    // Starts the desktop offscreen with a command trace, env set on top (another
    // platform, a session bus); the copy's process id.
    std::optional<pid_t> start(const std::map<std::string, std::optional<std::string>>& env = {});
    // Drive commands the desktop sent so far.
    std::size_t tracedCommands() const;

    VirtualBusDrive drive;
};

} // namespace kxra::test
