#pragma once

// Runs kxra with the drive's environment inside namespaces of its own (unshare: a user
// namespace mapped to root, a mount and a host-name namespace), after a shell line that
// sets the scene there: a read-only folder, a full disk, another computer name. Nothing
// of it reaches the machine. Where the system allows no such namespace the test skips.

#include "programs/virtual_bus_drive.h"

#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

// Whether namespaces can be made here (checked once); the reason when not.
std::optional<std::string> namespacesUnavailable();

// `sh -c 'SETUP && exec kxra ARGS...'` in the namespaces.
ProgramResult kxraInNamespace(VirtualBusDrive& drive, const std::string& setup,
    const std::vector<std::string>& args, const std::string& input = {});

// A shell word for a path or text.
std::string shellQuoted(const std::string& text);

} // namespace kxra::test
