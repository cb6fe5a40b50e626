#pragma once

// The resident Software-AutoRun program's decisions, free of widgets. A unit arrives;
// while "use_autorun" is on and the unit belongs to one of our drives (the vendor id
// and a product id of the model table), it is mounted where the desktop did not mount
// it. When it carries one of the three tool names and cannot be written (the read-only
// management unit of a secure drive, not a stick that happens to carry the tool) it
// becomes the pending volume and the caller starts the 3 s timer. At the tick the
// pending volume is launched, unless the session is locked or not in front, and
// dropped either way. A second arrival replaces the pending one.
//
// What is started: the administrator program under the program-files folder when
// "target" is 2 or 3; else the tool found on the drive when it is a program of this
// system (an ELF file on Linux, a PE image on Windows), and the installed password tool
// (this executable, under the name VADEVODO.exe) in place of one of another system,
// which cannot run here. Without a shell, and never in a folder
// of the drive (a program working there would keep the drive from being ejected): the
// password tool in the instance folder, an administrator program in its own folder.

#include "app/ui_port.h"
#include "flows/autorun/autorun_install.h"
#include "platform/platform.h"

#include <functional>
#include <optional>
#include <string>

namespace kxra::flows {

inline constexpr unsigned kTrayLaunchDelayMs = 3000;
inline constexpr const char* kProbeFolderName = "P";
// The name the installed tool is started by: it selects the password mode.
inline constexpr const char* kPasswordToolName = "VADEVODO.exe";

// A mounted unit: its address on the device bus and the root of its file system.
struct ArrivedVolume {
    std::string unitNode;
    std::string root;
};

// The volume of an arrived unit (or partition) node, mounted through the bus when the
// desktop has not mounted it yet; nothing for a unit without medium or file system.
std::optional<ArrivedVolume> mountArrivedUnit(platform::DeviceBus& bus, const std::string& node);

// The entry of folder whose name equals name without regard to letter case (FAT
// volumes are case-insensitive); nothing when there is none.
std::optional<std::string> findFileIgnoringCase(const std::string& folder, const std::string& name);

// The probe: creating the folder "P" on the volume succeeds (it is removed again).
bool volumeWritable(platform::DeviceBus& bus, const ArrivedVolume& volume);

// The administrator program of target 2 or 3; empty for any other target.
std::string adminProgramPath(platform::SpecialFolders& folders, int target);

// The unit (or partition) node belongs to a USB device of our vendor whose product id
// is in the model table.
bool unitOfOurDrive(platform::DeviceBus& bus, const std::string& node);

class TrayAutoRun {
public:
    // installedTool: the running executable, started as the password tool for drives
    // that carry only a Windows program.
    TrayAutoRun(platform::Platform& platform, std::string installedTool);

    // A unit (or partition) node arrived. True when it is now the pending volume:
    // (re)start the timer. Nothing is mounted while "use_autorun" is off or for a
    // device that is not one of our drives.
    [[nodiscard]] bool onUnitArrived(const std::string& node);
    // A mounted volume of one of our drives arrived (what onUnitArrived does after it
    // mounted it).
    [[nodiscard]] bool onArrival(const ArrivedVolume& volume);
    // The timer's tick: launches the pending volume when the session allows it and
    // forgets it; stop the timer. The process started, if any.
    std::optional<platform::ProcessStart> onTimer();
    // logind's Active and LockedHint of our session.
    void setSession(bool active, bool locked);

    const std::optional<ArrivedVolume>& pending() const { return m_pending; }

private:
    std::optional<platform::ProcessStart> launchCommand(const ArrivedVolume& volume);
    platform::Platform& m_platform;
    std::string m_installedTool;
    std::optional<ArrivedVolume> m_pending;
    bool m_consoleAttached = true;
    bool m_locked = false;
};

enum class UninstallOutcome { Cancelled, Stopped, Uninstalled };

// The UnInstall command: asks, removes the autostart entry and the installed copy
// (the settings stay), calls removeIcon and says it is done. The caller ends the
// process after Uninstalled. kind: how this system starts the resident program.
UninstallOutcome OnUninstall(platform::Platform& platform, app::UiPort& ui,
    const std::function<void()>& removeIcon, AutostartKind kind = AutostartKind::DesktopEntry);

} // namespace kxra::flows
