#pragma once

// The Software-AutoRun settings (dialog 105), opened from the tray menu: the check box
// "use_autorun" (1040) and the program to start (1033 the tool on the drive, 1034 the
// Lite manager, 1032 the manager). The flows read and write the settings and decide
// which administrator program may be chosen; OK writes both settings, Cancel nothing.

#include "flows/autorun/autorun_settings.h"

#include <windows.h>

namespace kxra::ui::win {

class WinAutoRunSettingsDialog {
public:
    explicit WinAutoRunSettingsDialog(platform::Platform& platform);
    // Modal over owner; true when OK wrote the settings.
    bool run(HWND owner);

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void fill(HWND window);
    void keep(HWND window);

    platform::Platform& m_platform;
    flows::AutoRunChoices m_choices;
};

} // namespace kxra::ui::win
