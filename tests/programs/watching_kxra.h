#pragma once

// `kxra unlock --watch` left running in the background on a virtual drive, with the
// session's services of a private bus: the monitor other programs meet.

#include "programs/virtual_bus_drive.h"
#include "support/background_program.h"
#include "support/private_bus.h"

#include <memory>
#include <string>
#include <vector>

namespace kxra::test {

// What the monitor says once it watches.
inline constexpr const char* kWatchingText = "kxra: watching the user unit at ";

struct WatchingKxra {
    // Starts `kxra --password-stdin unlock --watch EXTRA...` with the password typed.
    WatchingKxra(VirtualBusDrive& drive, PrivateBus& bus, const std::string& password,
        const std::vector<std::string>& extra = {});
    // Waits until it watches; the mount point it printed.
    bool started();

    VirtualBusDrive& drive;
    PrivateBus& bus;
    std::unique_ptr<BackgroundProgram> program;
    std::string mountPoint;
};

std::string firstLine(const std::string& text);

} // namespace kxra::test
