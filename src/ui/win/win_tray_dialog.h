#pragma once

// The resident Software-AutoRun program on Windows (dialog 103): a window that is never
// shown, the tray icon "Redu Ruzi" (icon 1, callback message 1034, icon resource 128)
// with menu 104 on either mouse button (Settings 40003, UnInstall 40002, Exit 57665),
// the arrival of drives from the device bus's broadcasts and the 3 s timer (timer 1)
// before the launch, the session's lock and console state from the terminal-services
// notifications. The decisions are the flows' (TrayAutoRun, OnUninstall, the settings);
// this window only wires them to Win32.

#include "flows/autorun/tray_autorun.h"
#include "ui/win/win_ui_port.h"

#include <windows.h>

#include <memory>
#include <string>

namespace kxra::platform {
class UnitArrivalWatch;
}

namespace kxra::ui::win {

// The window's title, by which tests and other programs find it.
inline constexpr const wchar_t* kTrayWindowTitle = L"Redu Ruzi";
// The tray icon's callback message (WM_USER + 10).
inline constexpr UINT kTrayCallbackMessage = 1034;
inline constexpr UINT kSettingsCommand = 40003;
inline constexpr UINT kUninstallCommand = 40002;
inline constexpr UINT kExitCommand = 57665;

class WinReduRuziDialog {
public:
    // port: the boxes of the menu commands; installedTool: the running executable.
    WinReduRuziDialog(platform::Platform& platform, WinUiPort& port, std::string installedTool);
    ~WinReduRuziDialog();
    WinReduRuziDialog(const WinReduRuziDialog&) = delete;
    WinReduRuziDialog& operator=(const WinReduRuziDialog&) = delete;

    // Runs until Exit or UnInstall; the process's exit code (0), or 1 when the window
    // cannot be made.
    int run();

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void start();
    void addIcon();
    void removeIcon();
    void registerSession();
    void onSessionChange(WPARAM change);
    void onUnitArrived(const std::string& node);
    void onTimer();
    void showMenu();
    void openSettings();
    void uninstall();
    void finish();

    platform::Platform& m_platform;
    WinUiPort& m_port;
    flows::TrayAutoRun m_autoRun;
    HWND m_window = nullptr;
    HICON m_icon = nullptr;
    bool m_iconShown = false;
    UINT m_taskbarCreated = 0;
    HMODULE m_wtsLibrary = nullptr;
    bool m_consoleAttached = true;
    bool m_locked = false;
    bool m_settingsBusy = false;
    bool m_uninstallBusy = false;
    std::unique_ptr<platform::UnitArrivalWatch> m_arrivals;
};

// The resident program of the tray mode: the window above on the platform's loop.
int runTrayProgram(platform::Platform& platform, WinUiPort& port, const std::string& ownPath);

} // namespace kxra::ui::win
