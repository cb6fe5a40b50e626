#include "ui/win/win_tray_dialog.h"

#include "flows/flow_messages.h"
#include "platform/log.h"
#include "platform/unit_arrival_watch.h"
#include "platform/win/win_text.h"
#include "strings/message_ids.h"
#include "ui/win/win_autorun_settings_dialog.h"
#include "ui/win/win_resources.h"

#include <shellapi.h>
#include <wtsapi32.h>

namespace kxra::ui::win {

namespace {

constexpr UINT kIconId = 1;
constexpr UINT_PTR kLaunchTimer = 1;

using RegisterFunction = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterFunction = BOOL(WINAPI*)(HWND);

// Windows' new-hardware wizard: while it is open the drive is still being set up.
bool newHardwareWizardOpen()
{
    return FindWindowW(L"NewDevClass", L"") != nullptr;
}

void keepOnTop(HWND window, bool onTop)
{
    SetWindowPos(
        window, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace

WinReduRuziDialog::WinReduRuziDialog(platform::Platform& platform, WinUiPort& port, std::string installedTool)
    : m_platform(platform)
    , m_port(port)
    , m_autoRun(platform, std::move(installedTool))
{
}

WinReduRuziDialog::~WinReduRuziDialog()
{
    m_arrivals.reset();
    removeIcon();
    if (m_wtsLibrary != nullptr) {
        const auto unregister = reinterpret_cast<UnregisterFunction>(
            reinterpret_cast<void*>(GetProcAddress(m_wtsLibrary, "WTSUnRegisterSessionNotification")));
        if (unregister != nullptr)
            unregister(m_window);
        FreeLibrary(m_wtsLibrary);
    }
    m_port.setWindow(nullptr);
    if (m_window != nullptr)
        DestroyWindow(m_window);
    if (m_icon != nullptr)
        DestroyIcon(m_icon);
}

int WinReduRuziDialog::run()
{
    m_window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDD_TRAY), nullptr,
        &procedure, reinterpret_cast<LPARAM>(this));
    if (m_window == nullptr) {
        KXRA_WARN() << "the tray window cannot be made:" << GetLastError();
        return 1;
    }
    start();
    return m_platform.loop.run();
}

INT_PTR CALLBACK WinReduRuziDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<WinReduRuziDialog*>(lParam)->m_window = window;
        return FALSE;
    }
    auto* self = reinterpret_cast<WinReduRuziDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->onMessage(message, wParam, lParam) : FALSE;
}

void WinReduRuziDialog::start()
{
    m_port.setWindow(m_window);
    // Sent to every top-level window when the taskbar is (re)made: the icon is added
    // again, also when the shell starts after this program.
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    m_icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDI_APPLICATION),
        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    addIcon();
    registerSession();
    m_arrivals = std::make_unique<platform::UnitArrivalWatch>(
        m_platform.devices, m_platform.loop, [this](const std::string& node) { onUnitArrived(node); });
}

INT_PTR WinReduRuziDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        m_iconShown = false;
        addIcon();
        return TRUE;
    }
    switch (message) {
    case kRunOnWindowThread:
        WinUiPort::runSent(lParam);
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        // The window itself never shows: only its icon does.
        reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        return FALSE;
    case kTrayCallbackMessage:
        if (LOWORD(lParam) == WM_LBUTTONDOWN || LOWORD(lParam) == WM_RBUTTONDOWN)
            showMenu();
        return TRUE;
    case WM_TIMER:
        if (wParam == kLaunchTimer)
            onTimer();
        return TRUE;
    case WM_WTSSESSION_CHANGE:
        onSessionChange(wParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kSettingsCommand:
            openSettings();
            return TRUE;
        case kUninstallCommand:
            uninstall();
            return TRUE;
        case kExitCommand:
            finish();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        return TRUE; // the program ends by Exit or UnInstall only
    default:
        return FALSE;
    }
}

void WinReduRuziDialog::addIcon()
{
    if (m_iconShown)
        return;
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = m_window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = m_icon;
    wcsncpy(data.szTip, kTrayWindowTitle, sizeof data.szTip / sizeof data.szTip[0] - 1);
    m_iconShown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (!m_iconShown)
        KXRA_LOG() << "no tray icon yet (no taskbar?); arrivals are still watched";
}

void WinReduRuziDialog::removeIcon()
{
    if (!m_iconShown)
        return;
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = m_window;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_iconShown = false;
}

void WinReduRuziDialog::registerSession()
{
    // Loaded at run time: a system without terminal services has no such library.
    m_wtsLibrary = LoadLibraryW(L"wtsapi32.dll");
    if (m_wtsLibrary == nullptr)
        return;
    const auto registerNotification = reinterpret_cast<RegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_wtsLibrary, "WTSRegisterSessionNotification")));
    if (registerNotification == nullptr || !registerNotification(m_window, NOTIFY_FOR_THIS_SESSION))
        KXRA_LOG() << "session notifications not registered:" << GetLastError();
}

void WinReduRuziDialog::onSessionChange(WPARAM change)
{
    switch (change) {
    case WTS_CONSOLE_CONNECT:
        m_consoleAttached = true;
        break;
    case WTS_CONSOLE_DISCONNECT:
        m_consoleAttached = false;
        break;
    case WTS_SESSION_LOCK:
        m_locked = true;
        break;
    case WTS_SESSION_UNLOCK:
        m_locked = false;
        break;
    default:
        return;
    }
    m_autoRun.setSession(m_consoleAttached, m_locked);
}

void WinReduRuziDialog::onUnitArrived(const std::string& node)
{
    if (m_autoRun.onUnitArrived(node)) {
        KXRA_LOG() << "drive arrived with the tool, launch in 3 s:" << m_autoRun.pending()->root.c_str();
        SetTimer(m_window, kLaunchTimer, flows::kTrayLaunchDelayMs, nullptr); // restarts a pending wait
    }
}

void WinReduRuziDialog::onTimer()
{
    if (newHardwareWizardOpen())
        return; // the next tick tries again
    KillTimer(m_window, kLaunchTimer);
    if (const auto started = m_autoRun.onTimer())
        KXRA_LOG() << "started" << started->program.c_str() << "in" << started->workingFolder.c_str();
}

void WinReduRuziDialog::showMenu()
{
    POINT cursor {};
    GetCursorPos(&cursor);
    SetForegroundWindow(m_window);
    const HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDM_TRAY));
    const HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    if (popup == nullptr) {
        if (menu != nullptr)
            DestroyMenu(menu);
        return;
    }
    const struct {
        UINT command;
        int textId;
    } items[] = { { kSettingsCommand, strings::msg::SettingsMenu },
        { kUninstallCommand, strings::msg::UninstallMenu }, { kExitCommand, strings::msg::ExitMenu } };
    UINT position = 0;
    for (const auto& item : items) {
        const std::wstring text = platform::win::widen(flows::formatText(item.textId));
        ModifyMenuW(popup, position++, MF_BYPOSITION | MF_STRING, item.command, text.c_str());
    }
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_window, nullptr);
    // The menu closes when the person clicks elsewhere only after the window got a message.
    PostMessageW(m_window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void WinReduRuziDialog::openSettings()
{
    if (m_settingsBusy)
        return;
    m_settingsBusy = true;
    keepOnTop(m_window, true);
    WinAutoRunSettingsDialog dialog(m_platform);
    dialog.run(m_window);
    keepOnTop(m_window, false);
    m_settingsBusy = false;
}

void WinReduRuziDialog::uninstall()
{
    if (m_uninstallBusy)
        return;
    m_uninstallBusy = true;
    keepOnTop(m_window, true); // its boxes come to the front
    const auto outcome = flows::OnUninstall(
        m_platform, m_port, [this] { removeIcon(); }, flows::AutostartKind::StartupCopy);
    keepOnTop(m_window, false);
    m_uninstallBusy = false;
    if (outcome == flows::UninstallOutcome::Uninstalled)
        m_platform.loop.quit(0);
}

void WinReduRuziDialog::finish()
{
    removeIcon();
    m_platform.loop.quit(0);
}

int runTrayProgram(platform::Platform& platform, WinUiPort& port, const std::string& ownPath)
{
    WinReduRuziDialog tray(platform, port, ownPath);
    return tray.run();
}

} // namespace kxra::ui::win
