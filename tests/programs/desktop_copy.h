#pragma once

// The desktop program run as its relocated copy in the user's instance folder, started
// by the test itself (not through the launcher, which does not wait for it): the
// test sees the copy's exit code, as the session that ran it would.

#include "programs/virtual_bus_drive.h"
#include "support/background_program.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kxra::test {

class DesktopCopy {
public:
    // Puts the built program into the drive's home's instance folder and starts it
    // there with the drive's environment and env on top.
    DesktopCopy(VirtualBusDrive& drive, const std::map<std::string, std::optional<std::string>>& env);
    ~DesktopCopy(); // kills a copy still running

    static std::filesystem::path path(VirtualBusDrive& drive);
    // The copy's exit code (255 for -1), or nothing at the time-out.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    BackgroundProgram& program() { return *m_program; }

private:
    std::unique_ptr<BackgroundProgram> m_program;
};

} // namespace kxra::test
