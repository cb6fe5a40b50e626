#pragma once

// The antivirus start after a successful unlock: the hidden working folder on the
// user unit, the settings file taken from the administrator's template with its
// WaitRemove value, then the program through the desktop's handler for it (Wine,
// where the user installed it).

#include <string>

namespace kxra::app {
class UiPort;
}
namespace kxra::platform {
class Clock;
class FileAttributes;
class ProcessControl;
class VolumeOps;
} // namespace kxra::platform

namespace kxra::antivirus {

struct AntivirusHost {
    app::UiPort& ui;
    platform::VolumeOps& volumes;
    platform::FileAttributes& attributes;
    platform::ProcessControl& processes;
    platform::Clock& clock;
};

struct AntivirusUnits {
    std::string userMountPoint;
    std::string manageMountPoint;
};

enum class AntivirusStart {
    Started, // the desktop's handler took the program
    FolderNotReady, // the user unit is read-only or the working folder cannot be made hidden
    NotStarted, // no handler for the program, or it refused (the log says why)
};

// Prepares "Trend Micro" at the root of the user unit: a file of that name is moved
// aside as "Trend Micro.<seconds in hex>", the folder made and marked hidden. False
// (and the log says why) when the unit is read-only or any step fails.
[[nodiscard]] bool PrepareWorkingFolder(AntivirusHost host, const std::string& userMountPoint);

// Copies the template when the working folder has no settings file ("CopyFile of %s
// failed", caption "Error", when that fails), else sets WaitRemove when it reads 0.
void PrepareSettingsFile(AntivirusHost host, const AntivirusUnits& units);

// The whole start; the caller checks the model and the "Disable AntiVirus Function" box.
AntivirusStart StartAntivirus(AntivirusHost host, const AntivirusUnits& units);

} // namespace kxra::antivirus
