#include "cli/drive_session.h"

#include "app/host_utilities.h"
#include "cli/cli_texts.h"
#include "cli/exit_codes.h"
#include "cli/status_report.h"
#include "cli/terminal_autorun_notice.h"
#include "drive/area_operations.h"
#include "drive/drive_identity.h"
#include "drive/hap_pages.h"
#include "flows/autologin/autologin.h"
#include "flows/autorun/autorun_guard.h"
#include "flows/control_ids.h"
#include "flows/discovery_step.h"
#include "flows/password/admission.h"
#include "flows/password/change_button.h"
#include "flows/password/unit_volume.h"
#include "flows/password/unlock.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "flows/pin_unlock/recovery_file.h"
#include "platform/file_checks.h"
#include "platform/secure_memory.h"
#include "strings/message_ids.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kxra::cli {

namespace control = flows::control;

DriveSession::DriveSession(
    KxraEnvironment& environment, TerminalUi& ui, SecretReader& reader, std::ostream& out, std::ostream& err)
    : m_environment(environment)
    , m_ui(ui)
    , m_reader(reader)
    , m_out(out)
    , m_err(err)
    , m_stack(environment.platform, ui, flows::DriveStackOptions { environment.trace, "kxra" })
{
}

DriveSession::~DriveSession()
{
    m_ui.clearEdits();
    m_state.clearTypedPassword();
}

int DriveSession::failWith(int code, const std::string& text)
{
    m_err << "kxra: " << tr(text) << "\n";
    return code;
}

int DriveSession::admit()
{
    m_discovery.setArrivalTimeoutMs(m_environment.arrivalTimeoutMs);
    flows::AdmissionOptions options;
    options.discover = [this, &options] {
        if (!flows::RunDiscovery(m_context, m_discovery))
            return false;
        options.lowSpeed = m_discovery.lowSpeedFlag();
        return true;
    };
    const flows::AdmissionResult admitted = flows::StartupSequence(m_flow, options);
    if (admitted.result.status != flows::FlowStatus::Done || m_ui.endedWith() || !m_state.SessionReady.load())
        return ExitNoDrive;
    m_layout = admitted.layout;
    if (m_antivirusOff && m_state.AntivirusModel) {
        drive::ConfigPage p3 {};
        if (m_flow.drive.loadPage(3, p3) != 0)
            return failWith(ExitFailed, "SYSTEM-ERROR: SDM_LoadPage");
        if (drive::HAP3(p3).antivirusChoiceLocked())
            return failWith(ExitWrongState,
                "the administrator does not let the antivirus start of this drive be switched off");
        m_flow.facts.AntivirusBoxChecked = true;
    }
    return ExitOk;
}

int DriveSession::identify()
{
    m_discovery.setArrivalTimeoutMs(m_environment.arrivalTimeoutMs);
    if (!flows::RunDiscovery(m_context, m_discovery) || m_ui.endedWith())
        return ExitNoDrive;
    return ExitOk;
}

bool DriveSession::typeInto(
    int controlId, const std::string& prompt, InputKind kind, std::size_t maxChars, const std::string& what)
{
    std::string line;
    const InputStatus status = m_reader.read(tr(prompt), kind, maxChars, line);
    if (status != InputStatus::Ok) {
        m_err << inputError(status, what, maxChars) << "\n";
        m_inputFailure = status == InputStatus::EchoNotOff ? ExitEchoNotOff : ExitBadInput;
        return false;
    }
    m_ui.type(controlId, line);
    platform::secureWipe(line);
    return true;
}

bool DriveSession::lockedByFailures(bool& locked)
{
    drive::ConfigPage page3 {};
    if (m_ops.loadPage(drive::page::State, page3) != 0) {
        m_ui.showMessage(app::UiMessage { 0, {}, "SYSTEM-ERROR: SDM_LoadPage", {}, app::MessageIcon::Error });
        return false;
    }
    locked = drive::HAP3(page3).isLocked();
    return true;
}

void DriveSession::showHintAndNotice()
{
    // The dialog's notice speaks of its OK button and next dialog box; the terminal says
    // what it asks for.
    if (m_layout == flows::Layout::Change) {
        if (m_flow.facts.PasswordExpired)
            m_err << tr("Your password is expired: type the current password, then a new password and its "
                        "confirmation.")
                  << "\n";
        else
            m_err << tr(
                "You need to change the password at the beginning: type the current password, then a new "
                "password and its confirmation.")
                  << "\n";
    }
    if (!m_flow.facts.HintDisabled && !m_flow.facts.StoredHint.empty())
        m_err << tr("Hint: %1", { printable(m_flow.facts.StoredHint) }) << "\n";
}

int DriveSession::runUnlock()
{
    flows::UnlockResult result = flows::Unlock(m_flow, false);
    m_ui.clearEdits();
    int code = ExitFailed;
    bool asked = true;
    // A change cut between page 1 and the area: finished with the previous password.
    for (int attempt = 0; attempt < 3 && result.outcome == flows::UnlockOutcome::PreviousPasswordNeeded;
         ++attempt) {
        std::string previous;
        const InputStatus status
            = m_reader.read("Previous password: ", InputKind::Password, kMaxPasswordChars, previous);
        if (status != InputStatus::Ok) {
            m_err << inputError(status, "previous password", kMaxPasswordChars) << "\n";
            code = status == InputStatus::EchoNotOff ? ExitEchoNotOff : ExitBadInput;
            asked = false;
            break;
        }
        result = flows::FinishCutChange(m_flow, previous);
        platform::secureWipe(previous);
    }
    switch (asked ? result.outcome : flows::UnlockOutcome::Stopped) {
    case flows::UnlockOutcome::Opened:
        m_out << m_state.UserMountPoint << "\n";
        if (m_autorunCheckAfterOpening)
            checkAutorunInf();
        return ExitOk;
    case flows::UnlockOutcome::WrongPassword:
    case flows::UnlockOutcome::PreviousPasswordNeeded:
        code = ExitWrongSecret;
        break;
    case flows::UnlockOutcome::Locked:
        tellLocked();
        code = ExitLocked;
        break;
    case flows::UnlockOutcome::NotReady:
    case flows::UnlockOutcome::Ended:
        code = ExitNoDrive;
        break;
    case flows::UnlockOutcome::FormatNeeded:
        code = failWith(ExitWrongState,
            m_state.UserModeDrive ? "run `kxra full-format` again to finish the interrupted format"
                                  : "run `kxra user-format` again to finish the interrupted format; it asks "
                                    "for the initial password set by the administrator");
        break;
    case flows::UnlockOutcome::AutoLoginSetup:
    case flows::UnlockOutcome::Stopped:
        break;
    }
    // Whatever stopped the command, the person learns which password the drive takes now.
    switch (m_flow.facts.NewPassword) {
    case flows::PasswordChange::InForce:
        m_err << "kxra: "
              << tr("the new password is in force; the user unit is not open (`kxra unlock` with the new "
                    "password opens it)")
              << "\n";
        return ExitNewPasswordNotOpened;
    case flows::PasswordChange::Unknown:
        return ExitOutcomeUnknown;
    case flows::PasswordChange::None:
        break;
    }
    return code;
}

void DriveSession::tellLocked()
{
    drive::ConfigPage page3 {};
    const bool pinPrepared
        = m_ops.loadPage(drive::page::State, page3) == 0 && drive::HAP3(page3).pinBase() != 0;
    m_err << "kxra: "
          << (pinPrepared
                     ? tr("the drive is locked; `kxra pin-unlock` resets the lock with the administrator's "
                          "Pin-code")
                     : tr("the drive is locked and not prepared for the pin-code unlock; ask the drive's "
                          "administrator to unlock it"))
          << "\n";
}

void DriveSession::checkAutorunInf()
{
    std::string model;
    drive::ModelName(m_drive, m_state.Device, model);
    TerminalAutorunNotice notice(m_err, model);
    const int lines
        = flows::CheckAutorunInf(m_state.UserMountPoint, notice, m_environment.platform.attributes);
    if (lines > 0)
        m_err << "kxra: AUTORUN.INF removed from the user unit (" << lines << " line(s) not allowed)\n";
}

int DriveSession::unlock(bool tryAutoLogin)
{
    if (m_layout == flows::Layout::Register)
        return failWith(
            ExitWrongState, "no password is registered on this drive; register one with `kxra register`");
    bool locked = false;
    if (!lockedByFailures(locked))
        return ExitFailed;
    // A locked drive is refused before any password is asked for.
    if (locked)
        return runUnlock();
    if (tryAutoLogin && m_layout == flows::Layout::Unlock && autoLoginAllowed()) {
        flows::AutoLoginEntries entries(m_environment.platform.settings);
        if (flows::TryAutoLogin(m_flow, entries, {}) == flows::TryAutoLoginResult::PasswordPlaced) {
            m_err << "kxra: " << tr("opened by AutoLogin (this PC is registered for the drive)") << "\n";
            return runUnlock();
        }
    }
    showHintAndNotice();
    if (!typeInto(control::Password, "Password: ", InputKind::Password, kMaxPasswordChars, "password"))
        return m_inputFailure;
    if (m_layout == flows::Layout::Change) {
        if (!typeInto(
                control::Row3Edit, "New password: ", InputKind::Password, kMaxPasswordChars, "new password")
            || !typeInto(control::Row4Edit, "Confirm the new password: ", InputKind::Password,
                kMaxPasswordChars, "confirmation"))
            return m_inputFailure;
        if (!m_flow.facts.HintDisabled
            && !typeInto(control::Row5Edit, "New hint: ", InputKind::Text, kMaxHintChars, "hint"))
            return m_inputFailure;
    }
    return runUnlock();
}

int DriveSession::registerPassword()
{
    if (m_layout != flows::Layout::Register)
        return failWith(
            ExitWrongState, "a password is already registered; use `kxra unlock` or `kxra change-password`");
    if (!typeInto(control::Password, "New password: ", InputKind::Password, kMaxPasswordChars, "password")
        || !typeInto(control::Row2Edit, "Confirm the password: ", InputKind::Password, kMaxPasswordChars,
            "confirmation"))
        return m_inputFailure;
    // As the dialog's layout: a first registration always has the hint row.
    const bool askHint = m_state.NoPasswordRegistered || !m_flow.facts.HintDisabled;
    if (askHint && !typeInto(control::Row3Edit, "Hint: ", InputKind::Text, kMaxHintChars, "hint"))
        return m_inputFailure;
    return runUnlock();
}

int DriveSession::changePassword()
{
    if (m_layout == flows::Layout::Register)
        return failWith(
            ExitWrongState, "no password is registered on this drive; register one with `kxra register`");
    if (m_layout == flows::Layout::Unlock) {
        switch (flows::OnChangeButton(m_flow)) {
        case flows::ChangeButtonAction::EnteredChange:
            break;
        case flows::ChangeButtonAction::PinUnlock:
            tellLocked();
            return ExitLocked;
        case flows::ChangeButtonAction::NotReady:
            return ExitNoDrive;
        case flows::ChangeButtonAction::Forbidden:
            return failWith(
                ExitWrongState, "the administrator does not allow changing the password of this drive");
        default:
            return ExitFailed;
        }
    } else {
        bool locked = false;
        if (!lockedByFailures(locked))
            return ExitFailed;
        if (locked)
            return runUnlock();
    }
    showHintAndNotice();
    if (!typeInto(control::Password, "Current password: ", InputKind::Password, kMaxPasswordChars,
            "current password")
        || !typeInto(
            control::Row3Edit, "New password: ", InputKind::Password, kMaxPasswordChars, "new password")
        || !typeInto(control::Row4Edit, "Confirm the new password: ", InputKind::Password, kMaxPasswordChars,
            "confirmation"))
        return m_inputFailure;
    if (!m_flow.facts.HintDisabled
        && !typeInto(control::Row5Edit, "New hint: ", InputKind::Text, kMaxHintChars, "hint"))
        return m_inputFailure;
    return runUnlock();
}

int DriveSession::lock()
{
    bool open = false;
    std::uint32_t protection = 0;
    if (drive::DevGetPrivateState(m_drive, m_state.Device, open, protection) != 0)
        return failWith(ExitFailed, "the state of the user unit cannot be read");
    if (!open) {
        m_err << "kxra: " << tr("the user unit is already closed") << "\n";
        return ExitOk;
    }
    std::string unit = flows::UserUnitNode(m_environment.platform.devices, m_state);
    if (unit.empty())
        unit = m_discovery.identityDetail().unitNode[0];
    // The antivirus keeps its working folder on the unit open; it ends first.
    auto& platform = m_environment.platform;
    if (app::FindProcess(platform.processes, "TmSync.exe"))
        app::CloseAntivirus(platform.processes, platform.windows, platform.clock);
    // Whatever the programs wrote goes to the unit before it disappears.
    platform.volumes.flushAll();
    if (!unit.empty()) {
        const int unmounted = m_environment.platform.devices.unmountUnit(unit);
        if (unmounted == -ENOSPC)
            return failWith(ExitFailed,
                tr("the user unit %1 cannot be unmounted: the disk that holds it is full (%2). The unit "
                   "stays open.",
                    { unit, std::strerror(ENOSPC) }));
        if (unmounted != 0 && unmounted != -ENOSYS)
            return failWith(ExitFailed,
                tr("the user unit %1 cannot be unmounted (%2); close the programs that use it and try again. "
                   "The unit stays open.",
                    { unit, std::strerror(-unmounted) }));
    }
    if (m_ops.closePrivate() != 0) {
        m_ui.showMessage(
            app::UiMessage { 0, {}, "SYSTEM-ERROR: SDM_ClosePrivate", {}, app::MessageIcon::Error });
        return ExitFailed;
    }
    m_state.UserMountPoint.clear();
    flows::ForgetUnitMedium(m_environment.platform.devices, unit);
    return ExitOk;
}

int DriveSession::status(bool json)
{
    drive::ConfigPage page1 {};
    drive::ConfigPage page3 {};
    if (m_ops.loadPage(drive::page::UserPassword, page1) != 0
        || m_ops.loadPage(drive::page::State, page3) != 0) {
        m_ui.showMessage(app::UiMessage { 0, {}, "SYSTEM-ERROR: SDM_LoadPage", {}, app::MessageIcon::Error });
        return ExitFailed;
    }
    StatusReport report;
    drive::ModelName(m_drive, m_state.Device, report.model);
    std::string usbPath = m_discovery.identityDetail().usbDevicePath;
    if (usbPath.empty() && m_state.Device.bHid == app::AccessPath::Hid) {
        // On the HID route the drive is known by its hidraw node, which names its USB device.
        for (const auto& node : m_environment.platform.devices.hidNodes()) {
            if (node.devNode == m_state.Device.path()) {
                usbPath = node.usbDevicePath;
                report.serial = node.serial;
            }
        }
    }
    for (const auto& device : m_environment.platform.devices.usbDevices()) {
        if (!usbPath.empty() && device.sysPath == usbPath && !device.serial.empty())
            report.serial = device.serial;
    }
    report.route = m_state.Device.bHid == app::AccessPath::Hid ? "hid" : "scsi";
    bool open = false;
    std::uint32_t protection = 0;
    if (drive::DevGetPrivateState(m_drive, m_state.Device, open, protection) == 0)
        report.userUnitOpen = open;
    report.userUnit = flows::UserUnitNode(m_environment.platform.devices, m_state);
    report.userMountPoint = open ? m_state.UserMountPoint : std::string();
    // An open unit that holds no file system was left so by a cut format.
    bool unitWithoutFileSystem = false;
    if (open && report.userMountPoint.empty() && !report.userUnit.empty()) {
        std::string mountPoint;
        const int mounted = m_environment.platform.devices.mountUnit(report.userUnit, mountPoint);
        if (mounted == 0)
            report.userMountPoint = mountPoint;
        unitWithoutFileSystem = mounted == -ENOENT;
    }
    report.manageUnit = m_state.Device.path();
    report.manageMountPoint = m_state.ManageMountPoint;
    const drive::HAP1 hap1(page1);
    const drive::HAP3 hap3(page3);
    report.passwordRegistered = hap1.hasPassword();
    report.firstUseState = hap1.firstUseState();
    report.locked = hap3.isLocked();
    report.failureCount = hap3.failureCount();
    report.failureLimit = hap3.failureLimit();
    report.pinUnlockPrepared = hap3.pinBase() != 0;
    report.recoveryFileAllowed = hap3.recoveryFileAllowed();
    report.layout = m_layout == flows::Layout::Register ? "register"
        : m_layout == flows::Layout::Change             ? "change"
                                                        : "unlock";
    // A demanded change is made by `kxra unlock`, which asks for the new password.
    report.nextStep = unitWithoutFileSystem ? (m_state.UserModeDrive ? "full-format" : "user-format")
        : report.userUnitOpen               ? "lock"
        : !report.locked                    ? (m_layout == flows::Layout::Register ? "register" : "unlock")
        : report.pinUnlockPrepared          ? "pin-unlock"
                                            : "ask-administrator";
    report.hintUsed = !m_flow.facts.HintDisabled;
    report.hint = m_flow.facts.StoredHint;
    m_out << (json ? statusJson(report) : statusText(report));
    return ExitOk;
}

int DriveSession::pinUnlock(bool showUserId, const std::optional<std::string>& pin)
{
    drive::ConfigPage page3 {};
    if (m_ops.loadPage(drive::page::State, page3) != 0) {
        m_ui.showMessage(app::UiMessage { 0, {}, "SYSTEM-ERROR: SDM_LoadPage", {}, app::MessageIcon::Error });
        return ExitFailed;
    }
    const drive::HAP3 hap3(page3);
    // The password tool offers the pin-code unlock only for a locked drive with a pin base.
    if (!hap3.isLocked())
        return failWith(
            ExitWrongState, "the drive is not locked by wrong passwords; there is nothing to unlock");
    if (hap3.pinBase() == 0)
        return failWith(
            ExitWrongState, "the drive is not prepared for the pin-code unlock; ask the administrator");
    if (m_ops.checkDriveIdentity(m_ui, true) != 1)
        return ExitNoDrive;
    flows::PinUnlockFlow flow(m_context);
    flow.start();
    if (flow.result())
        return ExitFailed;
    if (showUserId) {
        m_out << flow.userIdCode() << "\n";
        return ExitOk;
    }
    if (pin) {
        m_ui.type(flows::pin_control::PinCode, *pin);
    } else {
        m_err << m_ui.controlText(flows::pin_control::UserIdLabel) << ": " << flow.userIdCode() << "\n"
              << m_ui.controlText(flows::pin_control::TellManager) << "\n";
        if (!typeInto(flows::pin_control::PinCode, "Pin-code: ", InputKind::Text, 64, "Pin-code"))
            return m_inputFailure;
    }
    flow.onPinEdited();
    const std::size_t shownBefore = m_ui.shownIds().size();
    flow.onOk();
    m_ui.clearEdits();
    if (flow.result() == flows::PinUnlockFlow::ResultOk)
        return ExitOk;
    if (flow.outcomeUnknown()) {
        m_err << "kxra: " << tr("`kxra status` tells whether the drive is still locked once it is back")
              << "\n";
        return ExitOutcomeUnknown;
    }
    if (flow.result() == flows::PinUnlockFlow::ResultFailed)
        return ExitWrongSecret;
    if (m_ui.shownIds().size() > shownBefore) {
        const int last = m_ui.shownIds().back();
        if (last == strings::msg::PinWrong)
            return ExitWrongSecret;
        if (last == strings::msg::PinOutOfRange)
            return ExitBadInput;
    }
    return ExitFailed;
}

int DriveSession::recoveryFile(const std::string& path)
{
    if (m_ops.checkDriveIdentity(m_ui, false) != 1)
        return ExitNoDrive;
    flows::PinUnlockFlow flow(m_context);
    flow.start();
    if (flow.result())
        return ExitFailed;
    if (!flow.recoveryAllowed())
        return failWith(ExitWrongState, "this drive does not allow saving a Password-Recovery file");
    // Only a new name or a regular file: never a device, a FIFO or what a link points to
    // (even --yes replaces nothing else).
    if (const std::string what = platform::notARegularFile(path, false); !what.empty())
        return failWith(ExitUsage,
            tr("%1 is %2: the Password-Recovery file is written to a new name or over a regular file only",
                { path, what }));
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        app::UiMessage question;
        question.text = tr("%1 exists. Replace it?", { path });
        question.defaultAnswer = app::DefaultAnswer::No;
        if (!m_ui.askYesNo(question))
            return ExitCancelled;
    }
    m_ui.setSaveTarget(path);
    return flows::saveRecoveryFile(m_context) ? ExitOk : ExitFailed;
}

} // namespace kxra::cli
