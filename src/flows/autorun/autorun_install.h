#pragma once

// The AutoRun button (1031): installs the resident Software-AutoRun program for the
// current user: the XDG autostart entry <autostart folder>/kestrel-reduruzi.desktop that
// starts it at every log-in, and the program it starts. Where the system's package is
// installed, that is the package's resident program (the installed password tool under
// the name reduruzi.exe), so that upgrades of the package reach it; elsewhere it is the
// program copied to <data home>/KXRA/reduruzi.exe. Installed means the entry is present
// and the program it starts exists: an entry left behind by a removed package is
// installed anew. The settings are written only after the program and the entry are in
// place, then the program is started.
//
// Where the system itself starts every program of the user's Startup folder at log-on
// (Windows), the installed thing is the program alone: a copy of the running program
// named reduruzi.exe in that folder, started from there once installed. It relocates
// into the instance folder as every start does, so the copy in the Startup folder is
// never in use and the UnInstall command can remove it.

#include "flows/password/option_panel.h"
#include "flows/password_flow.h"

#include <functional>
#include <optional>
#include <string>

namespace kxra::flows {

inline constexpr const char* kAutostartEntryName = "kestrel-reduruzi.desktop";
inline constexpr const char* kResidentProgramName = "reduruzi.exe";
// An installed copy older than this asks to be uninstalled and installed again.
inline constexpr int kOldestCurrentAutoRunVersion = 1510;

// How the system starts the resident program at log-on.
enum class AutostartKind {
    DesktopEntry, // an XDG autostart entry names the program
    StartupCopy, // the program itself lies in the Startup folder
};

struct AutoRunPlaces {
    std::string program; // the installed copy
    std::string entry; // the autostart entry; empty for a Startup-folder copy
    std::string startupFolder; // the autostart folder (the copy's working folder)
};

// Where the installed copy and its entry live; nothing when a folder is unknown.
std::optional<AutoRunPlaces> autoRunPlaces(
    platform::SpecialFolders& folders, AutostartKind kind = AutostartKind::DesktopEntry);

// The autostart entry that runs program; nothing when the path cannot be written
// into an entry safely (a line break or a control character in it). Its TryExec names
// the program too, so a desktop skips the entry once the program is gone.
std::optional<std::string> autostartEntryText(const std::string& program);

// The program an autostart entry starts (its TryExec), or nothing.
std::optional<std::string> autostartEntryProgram(const std::string& entryText);

// The package's resident program when it is installed here: packaged names an
// executable file. Empty packaged, or nothing there: nothing.
std::optional<std::string> installedPackageResident(const std::string& packaged);

enum class AutoRunOutcome {
    NotReady, // the drive is not the admitted one
    Stopped, // a message told why (folder unknown, no own path, copy failed)
    Cancelled, // the person answered no
    Installed,
    AlreadyInstalled,
    OlderInstalled,
};

// ownProgram: the running executable; packagedResident: where the system's package puts
// its resident program (empty for a build that is not packaged). widthDelta receives the
// fold of the panel; folded, when given, gets it instead at once, before any box is
// shown (widthDelta then stays 0). kind: how this system starts the resident program.
AutoRunOutcome OnAutoRun(PasswordFlow& flow, OptionPanel& panel, const std::string& ownProgram,
    const std::string& packagedResident, int& widthDelta, const std::function<void(int)>& folded = {},
    AutostartKind kind = AutostartKind::DesktopEntry);

} // namespace kxra::flows
