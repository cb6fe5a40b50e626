#include "ui/win/win_password_dialog.h"

#include "drive/config_reset.h"
#include "flows/autorun/autorun_install.h"
#include "flows/control_ids.h"
#include "flows/discovery_step.h"
#include "flows/monitor/safe_removal.h"
#include "flows/password/change_button.h"
#include "flows/password/cut_change_steps.h"
#include "platform/secure_memory.h"
#include "platform/win/win_text.h"
#include "strings/message_ids.h"
#include "strings/string_table.h"
#include "ui/password/password_dialog_template.h"
#include "ui/win/dialog_template.h"
#include "ui/win/win_autologin_sheet.h"
#include "ui/win/win_item_text.h"
#include "ui/win/win_pin_unlock_dialog.h"
#include "ui/win/win_previous_password_prompt.h"
#include "ui/win/win_resources.h"
#include "ui/win/win_user_format_dialog.h"

#include <memory>
#include <optional>

namespace kxra::ui::win {

namespace control = flows::control;

namespace {

constexpr UINT_PTR CapsTimer = 1028;
constexpr UINT_PTR AutoLoginTimer = 1027;
constexpr int CapsIndicators[] = { 1118, 1119, 1120 };
constexpr int AutoLoginCancelMs = 3000;
constexpr unsigned MonitorEndWaitMs = 15000;
constexpr const char* DriveBusyText = "Another program is working with the drive; try again when it is done.";
constexpr const char* DriveBusyWaitText
    = "Another program is working with the drive; waiting until it is done.";

} // namespace

WinPasswordDialog::WinPasswordDialog(
    flows::DriveStack& stack, WinUiPort& port, WinPasswordDialogOptions options)
    : m_stack(stack)
    , m_port(port)
    , m_state(stack.state)
    , m_options(std::move(options))
    , m_flow { stack.context, stack.ops }
    , m_driveLock(stack.platform)
{
}

WinPasswordDialog::~WinPasswordDialog()
{
    m_worker.waitWhileDispatching();
    m_state.clearTypedPassword();
}

PasswordDialogEnd WinPasswordDialog::run()
{
    runDialogInLanguage(KXRA_IDD_PASSWORD, nullptr, &procedure, reinterpret_cast<LPARAM>(this));
    // A flow that still runs finishes on its own (a drive command is never cut off); it
    // shows nothing more.
    m_port.beginShutdown();
    m_worker.waitWhileDispatching();
    m_port.setWindow(nullptr);
    m_port.setEndHandler({});
    m_port.endShutdown(); // the monitor's boxes have no owner
    m_worker.setWindow(nullptr);
    return m_end;
}

INT_PTR CALLBACK WinPasswordDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<WinPasswordDialog*>(lParam);
        self->m_window = window;
        self->onInit();
        return FALSE; // the focus was set to 1090
    }
    auto* self = reinterpret_cast<WinPasswordDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->onMessage(message, wParam, lParam) : FALSE;
}

INT_PTR WinPasswordDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kRunOnWindowThread:
        WinUiPort::runSent(lParam);
        return TRUE;
    case kWorkerDone:
        m_worker.finish();
        return TRUE;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == CapsTimer) {
            updateCapsIndicator();
        } else if (wParam == AutoLoginTimer) {
            if (!m_worker.running()) { // else a flow still runs: try again a second later
                KillTimer(m_window, AutoLoginTimer);
                runUnlock(true);
            }
        }
        return TRUE;
    case WM_CLOSE:
        close(PasswordDialogEnd::Closed);
        return TRUE;
    default:
        return FALSE;
    }
}

void WinPasswordDialog::close(PasswordDialogEnd end)
{
    m_end = end;
    KillTimer(m_window, CapsTimer);
    KillTimer(m_window, AutoLoginTimer);
    clearEdits();
    m_port.beginShutdown();
    EndDialog(m_window, 0);
}

void WinPasswordDialog::onInit()
{
    m_port.setWindow(m_window);
    m_worker.setWindow(m_window);
    // A flow that ends the process closes the dialog; main returns the port's code.
    m_port.setEndHandler([this](int) { close(PasswordDialogEnd::Closed); });

    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KXRA_IDI_APPLICATION));
    if (icon != nullptr) {
        SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // The template's captions; admission replaces most of them from the string table.
    for (const auto& [id, text] : { std::pair { control::Cancel, strings::msg::CancelCaption },
             { control::ChangeButton, strings::msg::ChangePasswordCaption },
             { control::Option, strings::msg::OptionCaption },
             { control::AutoRun, strings::msg::AutoRunSettingCaption },
             { control::UserFormat, strings::msg::UserFormatCaption },
             { control::RemoveSafely, strings::msg::RemoveSafelyCaption },
             { control::AutoLoginSetup, strings::msg::AutoLoginSetupCaption },
             { control::CancelAutoLogin, strings::msg::CancelAutoLoginCaption },
             { control::AntivirusOff, strings::msg::DisableAntivirusCaption } })
        m_port.setControlText(id, tableText(text));

    RECT full {};
    GetWindowRect(m_window, &full);
    m_fullWidth = full.right - full.left;
    m_fullHeight = full.bottom - full.top;
    m_state.FullSize = { m_fullHeight, m_fullWidth };
    // The compact window shows only the status line and the first row.
    SetWindowPos(m_window, nullptr, 0, 0, ui::compactWidth(m_fullWidth), ui::compactHeight(m_fullHeight),
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    showStarting();
    SetTimer(m_window, CapsTimer, 500, nullptr);
    startAdmission();
    m_port.setFocus(control::Password);
}

void WinPasswordDialog::showStarting()
{
    m_state.clearTypedPassword();
    m_port.setControlText(control::Title, tableText(strings::msg::DialogTitle));
    m_port.setControlText(control::Status, tableText(strings::msg::StartingStatus));
    for (int id :
        { control::Row1Label, control::Password, control::Row2Label, control::Row2Edit, control::Row3Label,
            control::Row3Edit, control::Row4Label, control::Row4Edit, control::Row5Label, control::Row5Edit,
            control::Ok, control::Cancel, control::ChangeButton, control::CancelAutoLogin, control::Option,
            control::RegisterCaseText, control::RegisterPolicyText, control::ChangePolicyLabel,
            control::ChangeCaseText, control::ChangePolicyText, 1118, 1119, 1120 })
        m_port.setControlVisible(id, false);
    CheckDlgButton(m_window, control::AntivirusOff, BST_CHECKED);
    for (int id : { control::AntivirusOff, control::RemoveSafely, control::AutoLoginSetup }) {
        m_port.setControlEnabled(id, false);
        m_port.setControlVisible(id, false);
    }
    for (int id : { control::AutoRun, control::UserFormat })
        m_port.setControlEnabled(id, false);
    applyEditModes();
}

void WinPasswordDialog::applyEditModes()
{
    auto mode = [this](int id, bool masked, int limit) {
        const HWND edit = GetDlgItem(m_window, id);
        SendMessageW(edit, EM_SETPASSWORDCHAR, masked ? L'*' : 0, 0);
        SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(limit), 0);
        InvalidateRect(edit, nullptr, TRUE);
    };
    mode(control::Password, true, 16);
    if (m_flow.facts.layout == flows::Layout::Register) {
        mode(control::Row2Edit, true, 16); // the confirmation
        mode(control::Row3Edit, false, 26); // the hint
        m_port.setControlEnabled(control::Row2Edit, true);
    } else {
        mode(control::Row2Edit, false, 26); // the stored hint, read-only
        mode(control::Row3Edit, true, 16);
    }
    mode(control::Row4Edit, true, 16);
    mode(control::Row5Edit, false, 26);
}

void WinPasswordDialog::clearEdits()
{
    for (int id :
        { control::Password, control::Row2Edit, control::Row3Edit, control::Row4Edit, control::Row5Edit })
        SetDlgItemTextW(m_window, id, L"");
}

void WinPasswordDialog::resizeBy(int dw, int dh)
{
    if (dw == 0 && dh == 0)
        return;
    RECT now {};
    GetWindowRect(m_window, &now);
    SetWindowPos(m_window, nullptr, 0, 0, now.right - now.left + dw, now.bottom - now.top + dh,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_window, nullptr, TRUE);
}

int WinPasswordDialog::capsIndicatorId() const
{
    return flows::capsIndicatorId(m_state, m_flow.facts);
}

void WinPasswordDialog::updateCapsIndicator()
{
    const int inUse = capsIndicatorId();
    const bool on = (GetKeyState(VK_CAPITAL) & 1) != 0;
    const bool shown = m_flow.facts.layout != flows::Layout::Starting;
    for (int id : CapsIndicators)
        ShowWindow(GetDlgItem(m_window, id), id == inUse && on && shown ? SW_SHOWNA : SW_HIDE);
}

bool WinPasswordDialog::runFlow(std::function<void()> job, std::function<void()> after)
{
    // One operation at a time per drive, whichever program runs it: the failure count is
    // read and written, and the secure sessions run, under the same lock kxra takes.
    return m_worker.start(
        [this, job = std::move(job)] {
            std::optional<std::string> before;
            const auto held = m_driveLock.acquire(
                true,
                [this, &before] {
                    before = m_port.controlText(control::Status);
                    m_port.setControlText(control::Status, DriveBusyWaitText);
                },
                [this] { return !m_port.shuttingDown(); });
            if (held != flows::DriveOperationLock::Result::Held)
                return; // the window was closed while waiting
            if (before)
                m_port.setControlText(control::Status, *before);
            job();
            m_driveLock.release();
        },
        [this, after = std::move(after)] {
            if (after)
                after();
            syncAutoLoginTick();
        });
}

void WinPasswordDialog::syncAutoLoginTick()
{
    // Folding the panel clears the tick in the flow; the box follows without acting again.
    const bool checked = IsDlgButtonChecked(m_window, control::AutoLoginSetup) == BST_CHECKED;
    if (checked != m_flow.facts.AutoLoginSetupChecked)
        CheckDlgButton(m_window, control::AutoLoginSetup,
            m_flow.facts.AutoLoginSetupChecked ? BST_CHECKED : BST_UNCHECKED);
}

void WinPasswordDialog::startAdmission()
{
    if (m_admissionStarted)
        return;
    m_admissionStarted = true;
    auto result = std::make_shared<flows::AdmissionResult>();
    runFlow(
        [this, result] {
            // The window cannot be moved while admission runs.
            const HMENU menu = GetSystemMenu(m_window, FALSE);
            EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_GRAYED);
            m_stack.discovery.setArrivalTimeoutMs(m_options.arrivalTimeoutMs);
            flows::AdmissionOptions options;
            options.discover = [this, &options] {
                if (!flows::RunDiscovery(m_stack.context, m_stack.discovery))
                    return false;
                options.lowSpeed = m_stack.discovery.lowSpeedFlag();
                return true;
            };
            options.tryAutoLogin = true;
            options.waitForAutoLoginCancel = [this] { waitForAutoLoginCancel(); };
            *result = flows::StartupSequence(m_flow, options);
            EnableMenuItem(menu, SC_MOVE, MF_BYCOMMAND | MF_ENABLED);
        },
        [this, result] { afterAdmission(*result); });
}

void WinPasswordDialog::waitForAutoLoginCancel()
{
    // On the worker: "Cancel AutoLogin" stays for three seconds; its click (window
    // thread) raises AutoLoginCancelled, which the attempt reads afterwards.
    m_port.setControlVisible(control::CancelAutoLogin, true);
    m_port.setControlEnabled(control::CancelAutoLogin, true);
    constexpr int Slice = 100;
    for (int waited = 0; waited < AutoLoginCancelMs && !m_port.shuttingDown(); waited += Slice)
        m_stack.platform.clock.sleepMs(Slice);
    m_port.setControlVisible(control::CancelAutoLogin, false);
}

void WinPasswordDialog::afterAdmission(const flows::AdmissionResult& result)
{
    if (result.autoLoginPlaced) {
        // The dialog keeps its start-up size: after the unlock it turns into the monitor.
        SetTimer(m_window, AutoLoginTimer, 1000, nullptr);
        return;
    }
    if (result.result.status != flows::FlowStatus::Done)
        return;
    applyEditModes();
    updateCapsIndicator();
    if (result.layout != flows::Layout::Starting)
        resizeBy(0, ui::growth(m_fullHeight, result.layout == flows::Layout::Change ? 230 : 160));
    if (result.layout == flows::Layout::Change) {
        const bool expired = m_flow.facts.PasswordExpired;
        m_port.showMessage(app::UiMessage {
            expired ? strings::msg::PasswordExpiredNotice : strings::msg::FirstUseChangeNotice, {}, {},
            tableText(expired ? strings::msg::PasswordExpireCaption : strings::msg::FirstUseChangeCaption),
            app::MessageIcon::Information });
    }
}

void WinPasswordDialog::runUnlock(bool fromAutoLogin)
{
    if (m_worker.running() || !m_state.SessionReady.load())
        return;
    const bool autoLoginSetup = m_flow.facts.AutoLoginSetupChecked;
    runFlow([this, autoLoginSetup] { m_lastUnlock = flows::Unlock(m_flow, autoLoginSetup); },
        [this, fromAutoLogin] { afterUnlock(fromAutoLogin); });
}

void WinPasswordDialog::afterUnlock(bool fromAutoLogin)
{
    switch (m_lastUnlock.outcome) {
    case flows::UnlockOutcome::Opened:
        close(PasswordDialogEnd::Opened);
        return;
    case flows::UnlockOutcome::Ended:
        return;
    case flows::UnlockOutcome::PreviousPasswordNeeded:
        finishCutChange(flows::kPreviousPasswordTries, fromAutoLogin);
        return;
    case flows::UnlockOutcome::AutoLoginSetup:
        openAutoLoginSheet(fromAutoLogin);
        return;
    default:
        break;
    }
    if (fromAutoLogin)
        showUnlockLayoutAfterAutoLogin();
}

void WinPasswordDialog::openAutoLoginSheet(bool fromAutoLogin)
{
    // The panel folds before the sheet opens; after an automatic unlock the unlock layout
    // comes first, so that the dialog has it when the sheet closes.
    auto folded = std::make_shared<flows::OptionResult>();
    runFlow(
        [this, folded] {
            if (m_panel.open)
                *folded = flows::OnOption(m_flow, m_panel);
        },
        [this, folded, fromAutoLogin] {
            resizeBy(folded->widthDelta, 0);
            if (fromAutoLogin)
                showUnlockLayoutAfterAutoLogin([this] { runAutoLoginSheet(); });
            else
                runAutoLoginSheet();
        });
}

void WinPasswordDialog::runAutoLoginSheet()
{
    // Modal over the dialog, holding the drive's operation lock while it is open; the
    // password it registers is forgotten when it closes.
    if (m_driveLock.acquire(false) != flows::DriveOperationLock::Result::Held) {
        m_state.clearTypedPassword();
        m_port.showMessage(app::UiMessage { 0, {}, DriveBusyText, {}, app::MessageIcon::Exclamation });
        return;
    }
    {
        WinAutoLoginSheet sheet(m_stack.context, m_stack.ops, m_port);
        sheet.run(m_window);
    }
    m_driveLock.release();
    m_state.clearTypedPassword();
    InvalidateRect(m_window, nullptr, TRUE);
}

void WinPasswordDialog::showUnlockLayoutAfterAutoLogin(std::function<void()> then)
{
    // The start-up attempt hid OK and Cancel: without the unlock layout a refused stored
    // password would leave no way to type one. The edit keeps no stored password.
    runFlow(
        [this] {
            m_port.setControlText(control::Password, "");
            m_port.setControlText(control::Status, "");
            flows::ShowLayout(m_flow, flows::Layout::Unlock);
        },
        [this, then = std::move(then)] {
            applyEditModes();
            updateCapsIndicator();
            resizeBy(0, ui::growth(m_fullHeight, 160));
            if (then)
                then();
        });
}

void WinPasswordDialog::onCommand(int id, int notification)
{
    if (notification != BN_CLICKED)
        return;
    switch (id) {
    case control::Ok:
    case IDOK: // Enter, where the focus is on no button
        runUnlock(false);
        break;
    case control::Cancel:
        close(PasswordDialogEnd::Closed);
        break;
    case control::ChangeButton:
        onChangeButton();
        break;
    case control::Option:
        onOption();
        break;
    case control::AutoRun:
        onAutoRun();
        break;
    case control::UserFormat:
        onUserFormat();
        break;
    case control::RemoveSafely:
        onRemoveSafely();
        break;
    case control::CancelAutoLogin:
        m_state.AutoLoginCancelled = true;
        m_port.setFocus(control::Password);
        break;
    case control::AutoLoginSetup:
        // While a flow runs the box is put back when it ends (syncAutoLoginTick).
        if (!m_worker.running())
            flows::OnAutoLoginSetup(
                m_flow, m_panel, IsDlgButtonChecked(m_window, control::AutoLoginSetup) == BST_CHECKED);
        break;
    case control::AntivirusOff:
        m_flow.facts.AntivirusBoxChecked = IsDlgButtonChecked(m_window, control::AntivirusOff) == BST_CHECKED;
        break;
    default:
        break;
    }
}

void WinPasswordDialog::onChangeButton()
{
    auto action = std::make_shared<flows::ChangeButtonAction>(flows::ChangeButtonAction::NotReady);
    runFlow([this, action] { *action = flows::OnChangeButton(m_flow); },
        [this, action] {
            const int rows = ui::growth(m_fullHeight, 70);
            switch (*action) {
            case flows::ChangeButtonAction::EnteredChange:
                applyEditModes();
                resizeBy(0, rows);
                break;
            case flows::ChangeButtonAction::LeftChange:
                resizeBy(0, -rows);
                break;
            case flows::ChangeButtonAction::PinUnlock:
                if (runPinUnlockDialog())
                    runFlow([this] { flows::AfterPinUnlock(m_flow); }, {});
                break;
            default:
                break;
            }
            updateCapsIndicator();
        });
}

void WinPasswordDialog::onOption()
{
    auto result = std::make_shared<flows::OptionResult>();
    runFlow([this, result] { *result = flows::OnOption(m_flow, m_panel); },
        [this, result] { resizeBy(result->widthDelta, 0); });
}

void WinPasswordDialog::onAutoRun()
{
    auto delta = std::make_shared<int>(0);
    // Windows starts what lies in the Startup folder: the copy itself is installed there.
    runFlow(
        [this, delta] {
            flows::OnAutoRun(
                m_flow, m_panel, m_options.ownProgram, {}, *delta, {}, flows::AutostartKind::StartupCopy);
        },
        [this, delta] { resizeBy(*delta, 0); });
}

void WinPasswordDialog::onUserFormat()
{
    auto delta = std::make_shared<int>(0);
    auto route = std::make_shared<flows::UserFormatRoute>(flows::UserFormatRoute::Stopped);
    runFlow([this, delta, route] { *route = flows::OnUserFormat(m_flow, m_panel, *delta); },
        [this, delta, route] {
            resizeBy(*delta, 0);
            if (*route == flows::UserFormatRoute::RunUserFormatDialog)
                runUserFormatDialog();
        });
}

void WinPasswordDialog::runUserFormatDialog()
{
    // Modal over the dialog, holding the drive's operation lock while it is open.
    if (m_driveLock.acquire(false) != flows::DriveOperationLock::Result::Held) {
        m_port.showMessage(app::UiMessage { 0, {}, DriveBusyText, {}, app::MessageIcon::Exclamation });
        return;
    }
    flows::FormatServices services;
    services.resetConfiguration = [this] { return drive::DevResetUFD(m_stack.drive, m_state.Device); };
    WinUserFormatDialog dialog(m_stack.context, m_stack.ops, std::move(services), m_port);
    dialog.run(m_window);
    m_driveLock.release();
}

bool WinPasswordDialog::runPinUnlockDialog()
{
    // Modal over the dialog on its thread, holding the drive's operation lock while open.
    if (m_driveLock.acquire(false) != flows::DriveOperationLock::Result::Held) {
        m_port.showMessage(app::UiMessage { 0, {}, DriveBusyText, {}, app::MessageIcon::Exclamation });
        return false;
    }
    WinPinUnlockDialog dialog(m_stack.drive, m_state, m_stack.platform);
    const bool lifted = dialog.run(m_window) == flows::PinUnlockFlow::ResultOk;
    m_driveLock.release();
    return lifted;
}

void WinPasswordDialog::finishCutChange(int triesLeft, bool fromAutoLogin)
{
    // The flow has said that the change was interrupted; a wrong previous password is
    // not counted and asked again.
    auto previous = askPreviousPassword(m_window);
    if (!previous) {
        if (flows::NextCutChangeStep(flows::UnlockOutcome::Stopped, 0, fromAutoLogin)
            == flows::CutChangeStep::UnlockLayout)
            showUnlockLayoutAfterAutoLogin();
        return;
    }
    runFlow(
        [this, previous] {
            m_lastUnlock = flows::FinishCutChange(m_flow, *previous);
            platform::secureWipe(*previous);
        },
        [this, triesLeft, fromAutoLogin] {
            switch (flows::NextCutChangeStep(m_lastUnlock.outcome, triesLeft - 1, fromAutoLogin)) {
            case flows::CutChangeStep::Opened:
                close(PasswordDialogEnd::Opened);
                break;
            case flows::CutChangeStep::AskAgain:
                finishCutChange(triesLeft - 1, fromAutoLogin);
                break;
            case flows::CutChangeStep::UnlockLayout:
                showUnlockLayoutAfterAutoLogin();
                break;
            case flows::CutChangeStep::Stay:
                break;
            }
        });
}

void WinPasswordDialog::onRemoveSafely()
{
    if (!m_state.SessionReady.load())
        return;
    // The drive unmounted and powered off on the worker (its tries wait 3 s apart); after
    // msg::SafelyRemoved the process ends with 0, the dialog stays after msg::RemovalFailed.
    auto outcome = std::make_shared<flows::SafeRemovalOutcome>(flows::SafeRemovalOutcome::NotChecked);
    runFlow(
        [this, outcome] {
            *outcome = flows::OnSafeRemoval(m_stack.context, m_stack.ops, m_stack.identity,
                [this] { m_stack.platform.mutexes.endHolder("KXRAAES_M2", MonitorEndWaitMs); });
        },
        [this, outcome] {
            if (*outcome == flows::SafeRemovalOutcome::Removed)
                m_port.endProcess(0);
        });
}

} // namespace kxra::ui::win
