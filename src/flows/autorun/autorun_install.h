#pragma once

// The AutoRun button (1031): installs the resident Software-AutoRun program for the
// current user. On Linux the installed copy is the program copied to
// <data home>/KXRA/reduruzi.exe together with the XDG autostart entry
// <autostart folder>/kestrel-reduruzi.desktop that starts it at every log-in;
// installed means both are present. The settings are written only after the copy
// and the entry are in place, then the copy is started.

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

struct AutoRunPlaces {
    std::string program; // the installed copy
    std::string entry; // the autostart entry
    std::string startupFolder; // the autostart folder (the copy's working folder)
};

// Where the installed copy and its entry live; nothing when a folder is unknown.
std::optional<AutoRunPlaces> autoRunPlaces(platform::SpecialFolders& folders);

// The autostart entry that runs program; nothing when the path cannot be written
// into an entry safely (a line break or a control character in it).
std::optional<std::string> autostartEntryText(const std::string& program);

enum class AutoRunOutcome {
    NotReady, // the drive is not the admitted one
    Stopped, // a message told why (folder unknown, no own path, copy failed)
    Cancelled, // the person answered no
    Installed,
    AlreadyInstalled,
    OlderInstalled,
};

// ownProgram: the running executable. widthDelta receives the fold of the panel;
// folded, when given, gets it instead at once, before any box is shown (widthDelta then
// stays 0).
AutoRunOutcome OnAutoRun(PasswordFlow& flow, OptionPanel& panel, const std::string& ownProgram,
    int& widthDelta, const std::function<void(int)>& folded = {});

} // namespace kxra::flows
