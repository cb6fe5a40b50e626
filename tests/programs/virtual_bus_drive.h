#pragma once

// A virtual bus and drive made with the shipped kxra-vdrive, for tests that run the
// programs as separate processes.

#include "support/program_run.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace kxra::test {

class VirtualBusDrive {
public:
    // Creates the drive with kxra-vdrive create DRIVE OPTIONS... (not plugged yet).
    // createInput: kxra-vdrive's standard input (--initial-password-file -).
    explicit VirtualBusDrive(
        const std::vector<std::string>& createOptions, const std::string& createInput = {});

    std::filesystem::path bus() const { return m_dir / "vbus"; }
    std::filesystem::path drive() const { return m_dir / "drive"; }
    std::filesystem::path home() const { return m_dir / "home"; }

    // kxra-vdrive COMMAND DRIVE ARGS...
    ProgramResult vdrive(
        const std::string& command, const std::vector<std::string>& args = {}, const std::string& input = {});
    ProgramResult plug(const std::vector<std::string>& args = {}) { return vdrive("plug", args); }
    ProgramResult unplug() { return vdrive("unplug"); }
    // kxra ARGS..., with the bus, a private home and configuration, English messages.
    ProgramResult kxra(const std::vector<std::string>& args, const std::string& input = {});
    // kxra with variables set on top of environment() (std::nullopt removes one).
    ProgramResult kxraWith(const std::map<std::string, std::optional<std::string>>& env,
        const std::vector<std::string>& args, const std::string& input = {});
    // The user's settings file, as the programs find it under home().
    std::filesystem::path settingsFile() const { return home() / ".config" / "Kestrel" / " .ini"; }
    // "open" or "closed" from the line "area 0: ..." of kxra-vdrive inspect (the user
    // unit as the controller sees it).
    std::string areaZero();
    // The environment every program of the test gets.
    std::map<std::string, std::optional<std::string>> environment() const;

private:
    TempDir m_dir;
};

} // namespace kxra::test
