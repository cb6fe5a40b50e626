#pragma once

// The resident tray program as the AutoRun button installs it: <data home>/KXRA/reduruzi.exe,
// which relocates into PL1808/ when started and runs the tray from there; the password
// tools it starts for arriving drives run the same relocated executable as "VADEVODO.exe".

#include "programs/running_process.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kxra::test {

class ResidentTray {
public:
    explicit ResidentTray(std::filesystem::path dataHome);
    ~ResidentTray(); // ends the tray and the tools it started, by their process ids
    ResidentTray(const ResidentTray&) = delete;
    ResidentTray& operator=(const ResidentTray&) = delete;

    std::filesystem::path installed() const { return m_dataHome / "KXRA" / "reduruzi.exe"; }
    std::filesystem::path instanceCopy() const { return m_dataHome / "KXRA" / "PL1808" / "reduruzi.exe"; }

    // Starts the installed copy as its autostart entry does; the tray, once it watches
    // for arrivals.
    std::optional<RunningProgram> start(const std::map<std::string, std::optional<std::string>>& env);
    // The running tray, once it watches for arrivals (started by whoever).
    std::optional<RunningProgram> waitForTray(std::chrono::milliseconds timeout) const;
    // The password tool the tray started, if any.
    std::optional<RunningProgram> startedTool(std::chrono::milliseconds timeout) const;
    // Ends every process of the relocated copy and waits until they are gone.
    void endAll() const;

private:
    std::filesystem::path m_dataHome;
};

// A Windows program (a PE file's start) named name in folder, as today's drives carry.
void putWindowsProgram(const std::filesystem::path& folder, const std::string& name = "VADEVODO.exe");

} // namespace kxra::test
