#include "ui/win/win_autorun_settings_dialog.h"

#include "flows/flow_messages.h"
#include "platform/win/win_text.h"
#include "strings/message_ids.h"
#include "ui/win/win_item_text.h"
#include "ui/win/win_resources.h"

namespace kxra::ui::win {

namespace {

constexpr int kUseAutoRun = 1040;
constexpr int kSoftwareGroup = 1041;
constexpr int kToolOnDrive = 1033;
constexpr int kLiteManager = 1034;
constexpr int kManager = 1032;

bool checked(HWND window, int id)
{
    return IsDlgButtonChecked(window, id) == BST_CHECKED;
}

} // namespace

WinAutoRunSettingsDialog::WinAutoRunSettingsDialog(platform::Platform& platform)
    : m_platform(platform)
{
}

bool WinAutoRunSettingsDialog::run(HWND owner)
{
    // Asked at each opening: a manager installed meanwhile may be chosen now.
    m_choices = flows::autoRunChoices(m_platform);
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDD_AUTORUN_SETTINGS), owner,
               &procedure, reinterpret_cast<LPARAM>(this))
        == IDOK;
}

INT_PTR CALLBACK WinAutoRunSettingsDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<WinAutoRunSettingsDialog*>(lParam)->fill(window);
        return TRUE;
    }
    auto* self = reinterpret_cast<WinAutoRunSettingsDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wParam) == IDOK) {
        self->keep(window);
        EndDialog(window, IDOK);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

void WinAutoRunSettingsDialog::fill(HWND window)
{
    SetWindowTextW(window,
        platform::win::widen(
            flows::formatText(strings::msg::AutoRunSettingsTitle, { flows::kToolVersionText }))
            .c_str());
    setItemText(window, kUseAutoRun, flows::formatText(strings::msg::UseAutoRunLabel));
    setItemText(window, kSoftwareGroup, flows::formatText(strings::msg::AutoRunSoftwareLabel));
    setItemText(window, kToolOnDrive, flows::formatText(strings::msg::ToolNamesOnDrive));
    setItemText(window, IDCANCEL, flows::formatText(strings::msg::CancelCaption));

    const flows::AutoRunSettings current = flows::readAutoRunSettings(m_platform.settings);
    CheckDlgButton(window, kUseAutoRun, current.useAutoRun ? BST_CHECKED : BST_UNCHECKED);
    const int selected = current.target == 2 ? kLiteManager : current.target == 3 ? kManager : kToolOnDrive;
    CheckRadioButton(window, kManager, kLiteManager, selected); // ids 1032..1034
    EnableWindow(GetDlgItem(window, kLiteManager), m_choices.liteAvailable);
    EnableWindow(GetDlgItem(window, kManager), m_choices.managerAvailable);
}

void WinAutoRunSettingsDialog::keep(HWND window)
{
    const int selected = checked(window, kLiteManager) ? 2 : checked(window, kManager) ? 3 : 1;
    flows::writeAutoRunSettings(m_platform.settings,
        flows::AutoRunSettings { checked(window, kUseAutoRun), flows::chosenTarget(selected, m_choices) });
}

} // namespace kxra::ui::win
