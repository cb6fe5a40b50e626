#include "ui/password/password_dialog.h"

#include "app/os_version.h"
#include "drive/config_reset.h"
#include "drive/drive_identity.h"
#include "flows/autorun/autorun_install.h"
#include "flows/control_ids.h"
#include "flows/discovery_step.h"
#include "flows/flow_messages.h"
#include "flows/monitor/safe_removal.h"
#include "flows/password/admission.h"
#include "flows/password/change_button.h"
#include "flows/password/cut_change_steps.h"
#include "platform/log.h"
#include "platform/secure_memory.h"
#include "strings/message_ids.h"
#include "strings/string_table.h"
#include "ui/common/dialog_font.h"
#include "ui/common/window_growth.h"
#include "ui/dialogs/autologin_sheet.h"
#include "ui/dialogs/desktop_monitor.h"
#include "ui/dialogs/first_use_change_dialog.h"
#include "ui/dialogs/pin_unlock_dialog.h"
#include "ui/dialogs/previous_password_prompt.h"
#include "ui/dialogs/user_format_dialog.h"
#include "ui/password/password_dialog_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <optional>

namespace kxra::ui {

namespace control = flows::control;

namespace {

QString tableText(int id)
{
    return QString::fromUtf8(strings::text(id).data(), static_cast<qsizetype>(strings::text(id).size()));
}

constexpr const char* CapsLockText = "Caps Lock: ON";
constexpr const char* DriveBusyWaitText
    = "Another program is working with the drive; waiting until it is done.";
constexpr const char* DriveBusyText = "Another program is working with the drive; try again when it is done.";
constexpr int CapsIndicators[] = { 1118, 1119, 1120 };
constexpr int AutoLoginCancelMs = 3000;

} // namespace

PasswordDialog::PasswordDialog(DesktopStack& desktop, PasswordDialogOptions options, QWidget* parent)
    : QDialog(parent)
    , m_platform(desktop.stack.platform)
    , m_state(desktop.stack.state)
    , m_options(std::move(options))
    , m_units(useDialogFont(this))
    , m_port(&desktop.port)
    , m_drive(desktop.stack.drive)
    , m_context(desktop.stack.context)
    , m_ops(desktop.stack.ops)
    , m_flow { m_context, m_ops }
    , m_identity(desktop.stack.identity)
    , m_discovery(desktop.stack.discovery)
    , m_caps(m_options.capsLockLeds, m_options.capsLockFromX11)
    , m_driveLock(m_platform)
{
    m_port->setWindow(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    showStarting();

    m_seams.becomeMonitor = [this] {
        m_state.clearTypedPassword();
        const auto& detail = m_discovery.identityDetail();
        flows::MonitorTarget target;
        target.unitNode = flows::UserUnitNode(m_platform.devices, m_state);
        if (target.unitNode.empty())
            target.unitNode = detail.unitNode[0];
        target.usbDevicePath = detail.usbDevicePath;
        std::string model;
        drive::ModelName(m_drive, m_state.Device, model);
        // Lives as long as the process (the monitor ends it through the UI port), at most
        // as long as the dialog whose drive and state it uses.
        auto* monitor = new DesktopMonitor(m_context, m_ops, target, model, this);
        monitor->setParent(this);
        monitor->becomeMonitor();
        if (m_flow.facts.UserDriveWindowSuppressed)
            monitor->startClosingUserDriveWindows(); // timer 1030
    };
    m_seams.showFirstUseNotice = [this](bool passwordExpired) {
        FirstUseChangeDialog notice(passwordExpired, this);
        notice.exec();
    };
    m_seams.runUserFormatDialog = [this] {
        if (!takeDriveLockNow())
            return;
        flows::FormatServices services;
        services.resetConfiguration = [this] { return drive::DevResetUFD(m_drive, m_state.Device); };
        services.endOtherMonitors = [this] { DesktopMonitor::endOtherMonitor(m_platform.mutexes); };
        UserFormatDialog dialog(m_context, m_ops, std::move(services), this);
        (void)dialog.run(); // the flow has told the person how the format ended
        m_driveLock.release();
    };
    m_seams.runPinUnlockDialog = [this] {
        if (!takeDriveLockNow())
            return false;
        PinUnlockDialog dialog(m_drive, m_state, m_platform, this);
        const bool lifted = dialog.run() == flows::PinUnlockFlow::ResultOk;
        m_driveLock.release();
        return lifted;
    };
    // The sheet is modal over the dialog and holds the drive's operation lock while it
    // is open; the password it registers is wiped when it closes. The drive stays closed.
    m_seams.runAutoLoginSheet = [this] {
        if (!takeDriveLockNow()) {
            m_state.clearTypedPassword();
            return;
        }
        auto* sheet = new CSheetAutoLogin(m_context, m_ops, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        connect(sheet, &QDialog::finished, this, [this] {
            m_driveLock.release();
            m_state.clearTypedPassword();
            update();
        });
        sheet->start();
    };
    // Button 1190: the drive unmounted and powered off on the worker (its tries wait 3 s
    // apart); after msg::SafelyRemoved the process ends with 0, the dialog stays after msg::RemovalFailed.
    m_seams.removeSafely = [this] {
        auto outcome = std::make_shared<flows::SafeRemovalOutcome>(flows::SafeRemovalOutcome::NotChecked);
        runFlow(
            [this, outcome] {
                *outcome = flows::OnSafeRemoval(m_context, m_ops, m_identity,
                    [this] { DesktopMonitor::endOtherMonitor(m_platform.mutexes); });
            },
            [this, outcome] {
                if (*outcome == flows::SafeRemovalOutcome::Removed)
                    m_port->endProcess(0);
            });
    };

    connect(&m_worker, &FlowWorker::finished, this, [this] {
        auto after = std::move(m_after);
        m_after = nullptr;
        if (after)
            after();
        syncAutoLoginTick();
        emit flowDone();
    });
    connect(&m_capsTimer, &QTimer::timeout, this, &PasswordDialog::updateCapsIndicator);
    m_capsTimer.start(500);
    m_autoLoginTimer.setObjectName(QStringLiteral("1027"));
    m_autoLoginTimer.setSingleShot(true);
    m_autoLoginTimer.setInterval(1000);
    connect(&m_autoLoginTimer, &QTimer::timeout, this, &PasswordDialog::onAutoLoginTimer);
    qApp->installEventFilter(this);
}

PasswordDialog::~PasswordDialog()
{
    // The monitor goes first: it watches with this dialog's drive and program state.
    qDeleteAll(findChildren<DesktopMonitor*>(QString(), Qt::FindDirectChildrenOnly));
    m_port->beginShutdown();
    m_worker.waitWhileDispatching();
    clearEdits();
    m_state.clearTypedPassword();
}

void PasswordDialog::clearEdits()
{
    for (auto* edit : findChildren<QLineEdit*>())
        edit->clear();
}

void PasswordDialog::buildControls()
{
    m_page = new QWidget(this);
    for (const ControlTemplate& t : kPasswordDialogTemplate) {
        QWidget* widget = nullptr;
        switch (t.kind) {
        case ControlKind::Static:
        case ControlKind::WrappedStatic: {
            auto* label = new QLabel(m_page);
            label->setWordWrap(t.kind == ControlKind::WrappedStatic);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(m_page);
            edit->setMaxLength(16);
            widget = edit;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(m_page);
            button->setAutoDefault(false);
            button->setDefault(t.kind == ControlKind::DefaultButton);
            widget = button;
            break;
        }
        case ControlKind::CheckBox:
            widget = new QCheckBox(m_page);
            break;
        }
        widget->setObjectName(QString::number(t.id));
        widget->setGeometry(m_units.rect(t.x, t.y, t.width, t.height));
    }
    // The template's captions; admission replaces most of them from the string table.
    auto button = [this](int id) { return findChild<QAbstractButton*>(QString::number(id)); };
    button(control::Ok)->setText(QStringLiteral("OK"));
    button(control::Cancel)->setText(tableText(strings::msg::CancelCaption));
    button(control::ChangeButton)->setText(tableText(strings::msg::ChangePasswordCaption));
    button(control::Option)->setText(tableText(strings::msg::OptionCaption));
    button(control::AutoRun)->setText(tableText(strings::msg::AutoRunSettingCaption));
    button(control::UserFormat)->setText(tableText(strings::msg::UserFormatCaption));
    button(control::RemoveSafely)->setText(tableText(strings::msg::RemoveSafelyCaption));
    button(control::AutoLoginSetup)->setText(tableText(strings::msg::AutoLoginSetupCaption));
    button(control::CancelAutoLogin)->setText(tableText(strings::msg::CancelAutoLoginCaption));
    button(control::AntivirusOff)->setText(tableText(strings::msg::DisableAntivirusCaption));
    for (int id : CapsIndicators)
        findChild<QLabel*>(QString::number(id))->setText(QString::fromLatin1(CapsLockText));

    connect(
        qobject_cast<QPushButton*>(button(control::Ok)), &QPushButton::clicked, this, &PasswordDialog::onOk);
    connect(
        qobject_cast<QPushButton*>(button(control::Cancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(button(control::ChangeButton)), &QPushButton::clicked, this,
        &PasswordDialog::onChangeButton);
    connect(qobject_cast<QPushButton*>(button(control::Option)), &QPushButton::clicked, this,
        &PasswordDialog::onOption);
    connect(qobject_cast<QPushButton*>(button(control::AutoRun)), &QPushButton::clicked, this,
        &PasswordDialog::onAutoRun);
    connect(qobject_cast<QPushButton*>(button(control::UserFormat)), &QPushButton::clicked, this,
        &PasswordDialog::onUserFormat);
    connect(qobject_cast<QPushButton*>(button(control::RemoveSafely)), &QPushButton::clicked, this,
        &PasswordDialog::onRemoveSafely);
    connect(qobject_cast<QPushButton*>(button(control::CancelAutoLogin)), &QPushButton::clicked, this,
        &PasswordDialog::onCancelAutoLogin);
    connect(qobject_cast<QCheckBox*>(button(control::AutoLoginSetup)), &QCheckBox::toggled, this,
        [this](bool on) {
            // While a flow runs the box is put back when it ends (syncAutoLoginTick).
            if (!busy())
                flows::OnAutoLoginSetup(m_flow, m_panel, on);
        });
    connect(qobject_cast<QCheckBox*>(button(control::AntivirusOff)), &QCheckBox::toggled, this,
        [this](bool on) { m_flow.facts.AntivirusBoxChecked = on; });

    m_fullSize = QSize(m_units.x(kTemplateWidth), m_units.y(kTemplateHeight));
    m_state.FullSize = { m_fullSize.height(), m_fullSize.width() };
    const QSize compact(compactWidth(m_fullSize.width()), compactHeight(m_fullSize.height()));
    m_page->setGeometry(QRect(QPoint(0, 0), compact));
    setFixedSize(growthPlacement(QGuiApplication::platformName()) == GrowthPlacement::ShownAtFullSize
            ? m_fullSize
            : compact);
}

void PasswordDialog::showStarting()
{
    m_state.clearTypedPassword();
    setWindowTitle(tableText(strings::msg::DialogTitle));
    findChild<QLabel*>(QString::number(control::Status))->setText(tableText(strings::msg::StartingStatus));
    for (int id :
        { control::Row1Label, control::Password, control::Row2Label, control::Row2Edit, control::Row3Label,
            control::Row3Edit, control::Row4Label, control::Row4Edit, control::Row5Label, control::Row5Edit,
            control::Ok, control::Cancel, control::ChangeButton, control::CancelAutoLogin, control::Option,
            control::RegisterCaseText, control::RegisterPolicyText, control::ChangePolicyLabel,
            control::ChangeCaseText, control::ChangePolicyText, 1118, 1119, 1120 })
        findChild<QWidget*>(QString::number(id))->hide();
    auto* antivirus = findChild<QCheckBox*>(QString::number(control::AntivirusOff));
    antivirus->setChecked(true);
    for (int id : { control::AntivirusOff, control::RemoveSafely, control::AutoLoginSetup }) {
        findChild<QWidget*>(QString::number(id))->setEnabled(false);
        findChild<QWidget*>(QString::number(id))->hide();
    }
    for (int id : { control::AutoRun, control::UserFormat })
        findChild<QWidget*>(QString::number(id))->setEnabled(false);
    applyEditModes();
}

void PasswordDialog::applyEditModes()
{
    auto edit = [this](int id) { return findChild<QLineEdit*>(QString::number(id)); };
    auto mode = [&](int id, bool masked, int limit) {
        edit(id)->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        edit(id)->setMaxLength(limit);
    };
    mode(control::Password, true, 16);
    if (m_flow.facts.layout == flows::Layout::Register) {
        mode(control::Row2Edit, true, 16); // the confirmation
        mode(control::Row3Edit, false, 26); // the hint
        edit(control::Row2Edit)->setReadOnly(false);
    } else {
        mode(control::Row2Edit, false, 26); // the stored hint, read-only
        mode(control::Row3Edit, true, 16);
    }
    mode(control::Row4Edit, true, 16);
    mode(control::Row5Edit, false, 26);
}

void PasswordDialog::resizeBy(int dw, int dh)
{
    if (dw == 0 && dh == 0)
        return;
    const QSize grown = m_page->size() + QSize(dw, dh);
    m_page->resize(grown);
    switch (growthPlacement(QGuiApplication::platformName())) {
    case GrowthPlacement::Resize:
        setFixedSize(grown);
        break;
    case GrowthPlacement::KeepOnScreen:
        // Moved first, so the grown window never shows past the screen's edge.
        if (isVisible() && (dw > 0 || dh > 0) && screen() != nullptr)
            move(keptOnScreen(frameGeometry().adjusted(0, 0, dw, dh), screen()->availableGeometry()));
        setFixedSize(grown);
        break;
    case GrowthPlacement::ShownAtFullSize:
        break; // the window keeps its size; the page shows the layout's part of it
    }
    update();
}

int PasswordDialog::capsIndicatorId() const
{
    return flows::capsIndicatorId(m_state, m_flow.facts);
}

void PasswordDialog::updateCapsIndicator()
{
    const int inUse = capsIndicatorId();
    const bool on = m_caps.read().value_or(false);
    for (int id : CapsIndicators) {
        if (auto* label = findChild<QLabel*>(QString::number(id)))
            label->setVisible(id == inUse && on);
    }
}

bool PasswordDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The LED follows the key after the system handled it.
        QTimer::singleShot(0, this, &PasswordDialog::updateCapsIndicator);
    }
    return QDialog::eventFilter(watched, event);
}

bool PasswordDialog::runFlow(std::function<void()> job, std::function<void()> after)
{
    if (m_worker.running())
        return false;
    m_after = std::move(after);
    // One operation at a time per drive, whichever program runs it: the failure count
    // is read and written, and the secure sessions run, under the same lock kxra takes.
    return m_worker.start([this, job = std::move(job)] {
        std::optional<std::string> before;
        const auto held = m_driveLock.acquire(
            true,
            [this, &before] {
                before = m_port->controlText(control::Status);
                m_port->setControlText(control::Status, DriveBusyWaitText);
            },
            [this] { return !m_port->shuttingDown(); });
        if (held != flows::DriveOperationLock::Result::Held)
            return; // the window was closed while waiting: nothing more to do
        if (before)
            m_port->setControlText(control::Status, *before);
        job();
        m_driveLock.release();
    });
}

bool PasswordDialog::takeDriveLockNow()
{
    if (m_driveLock.acquire(false) == flows::DriveOperationLock::Result::Held)
        return true;
    m_port->showMessage(app::UiMessage { 0, {}, DriveBusyText, {}, app::MessageIcon::Exclamation });
    return false;
}

void PasswordDialog::syncAutoLoginTick()
{
    // Folding the panel clears the tick in the flow; the box follows without acting again.
    auto* box = findChild<QCheckBox*>(QString::number(control::AutoLoginSetup));
    if (box == nullptr || box->isChecked() == m_flow.facts.AutoLoginSetupChecked)
        return;
    const QSignalBlocker quiet(box);
    box->setChecked(m_flow.facts.AutoLoginSetupChecked);
}

void PasswordDialog::startAdmission()
{
    if (m_admissionStarted)
        return;
    m_admissionStarted = true;
    auto result = std::make_shared<flows::AdmissionResult>();
    runFlow(
        [this, result] {
            m_discovery.setArrivalTimeoutMs(m_options.arrivalTimeoutMs);
            flows::AdmissionOptions options;
            options.discover = [this, &options] {
                if (!flows::RunDiscovery(m_context, m_discovery))
                    return false;
                options.lowSpeed = m_discovery.lowSpeedFlag();
                return true;
            };
            options.tryAutoLogin = true;
            options.waitForAutoLoginCancel = [this] { waitForAutoLoginCancel(); };
            // On the GUI thread; the worker waits until the person closed it.
            options.showFirstUseNotice = [this](bool expired) {
                onGuiThread(m_port, [this, expired] {
                    if (!m_port->shuttingDown())
                        m_seams.showFirstUseNotice(expired);
                });
            };
            *result = flows::StartupSequence(m_flow, options);
        },
        [this, result] { afterAdmission(*result); });
}

void PasswordDialog::waitForAutoLoginCancel()
{
    // On the worker: "Cancel AutoLogin" stays for three seconds; its click (GUI thread)
    // raises AutoLoginCancelled, which the attempt reads afterwards.
    m_port->setControlVisible(control::CancelAutoLogin, true);
    m_port->setControlEnabled(control::CancelAutoLogin, true);
    constexpr int Slice = 100;
    for (int waited = 0; waited < AutoLoginCancelMs && !m_port->shuttingDown(); waited += Slice)
        m_platform.clock.sleepMs(Slice);
    m_port->setControlVisible(control::CancelAutoLogin, false);
}

void PasswordDialog::afterAdmission(const flows::AdmissionResult& result)
{
    m_admissionFinished = true;
    if (result.autoLoginPlaced) {
        // The dialog keeps its start-up size: after the unlock it turns into the monitor.
        m_autoLoginTimer.start();
    } else if (result.result.status == flows::FlowStatus::Done) {
        applyEditModes();
        updateCapsIndicator();
        const int k = result.layout == flows::Layout::Change ? 230 : 160;
        if (result.layout != flows::Layout::Starting)
            resizeBy(0, growth(m_fullSize.height(), k));
    }
    emit admissionDone();
    // Once the loop is idle again the focused edit takes keys (the start-up benchmark waits for this line).
    QTimer::singleShot(0, this, [] {
        const QWidget* focused = QApplication::focusWidget();
        KXRA_LOG() << "password dialog ready for keys; focus on"
                   << (focused ? focused->objectName() : QStringLiteral("nothing")).toStdString();
    });
}

void PasswordDialog::onOk()
{
    runUnlock(false);
}

void PasswordDialog::onAutoLoginTimer()
{
    if (busy()) {
        m_autoLoginTimer.start(); // a flow still runs: try again a second later
        return;
    }
    runUnlock(true);
}

void PasswordDialog::runUnlock(bool fromAutoLogin)
{
    if (busy() || !m_state.SessionReady.load())
        return;
    const bool autoLoginSetup = m_flow.facts.AutoLoginSetupChecked;
    runFlow([this, autoLoginSetup] { m_lastUnlock = flows::Unlock(m_flow, autoLoginSetup); },
        [this, fromAutoLogin] { afterUnlock(fromAutoLogin); });
}

void PasswordDialog::afterUnlock(bool fromAutoLogin)
{
    switch (m_lastUnlock.outcome) {
    case flows::UnlockOutcome::Opened:
        clearEdits(); // the monitor lives hidden for the whole session: no password kept in it
        m_seams.becomeMonitor();
        return;
    case flows::UnlockOutcome::Ended:
        return;
    case flows::UnlockOutcome::PreviousPasswordNeeded:
        finishCutChange(flows::kPreviousPasswordTries, fromAutoLogin);
        return;
    case flows::UnlockOutcome::AutoLoginSetup: {
        // The panel folds before the sheet opens; after an automatic unlock the unlock
        // layout comes first, so that the dialog has it when the sheet closes.
        auto folded = std::make_shared<flows::OptionResult>();
        runFlow(
            [this, folded] {
                if (m_panel.open)
                    *folded = flows::OnOption(m_flow, m_panel);
            },
            [this, folded, fromAutoLogin] {
                resizeBy(folded->widthDelta, 0);
                if (fromAutoLogin)
                    showUnlockLayoutAfterAutoLogin([this] { m_seams.runAutoLoginSheet(); });
                else
                    m_seams.runAutoLoginSheet();
            });
        return;
    }
    default:
        break;
    }
    if (fromAutoLogin)
        showUnlockLayoutAfterAutoLogin({});
}

void PasswordDialog::showUnlockLayoutAfterAutoLogin(std::function<void()> then)
{
    // The start-up attempt hid OK and Cancel: without the unlock layout a refused stored
    // password would leave no way to type one. The edit keeps no stored password.
    runFlow(
        [this] {
            m_port->setControlText(control::Password, "");
            m_port->setControlText(control::Status, "");
            flows::ShowLayout(m_flow, flows::Layout::Unlock);
        },
        [this, then = std::move(then)] {
            applyEditModes();
            updateCapsIndicator();
            resizeBy(0, growth(m_fullSize.height(), 160));
            if (then)
                then();
        });
}

void PasswordDialog::finishCutChange(int triesLeft, bool fromAutoLogin)
{
    auto previous = askPreviousPassword(this);
    if (!previous) {
        if (flows::NextCutChangeStep(flows::UnlockOutcome::Stopped, 0, fromAutoLogin)
            == flows::CutChangeStep::UnlockLayout)
            showUnlockLayoutAfterAutoLogin({});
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
                clearEdits();
                m_seams.becomeMonitor();
                break;
            case flows::CutChangeStep::AskAgain:
                finishCutChange(triesLeft - 1, fromAutoLogin);
                break;
            case flows::CutChangeStep::UnlockLayout:
                showUnlockLayoutAfterAutoLogin({});
                break;
            case flows::CutChangeStep::Stay:
                break;
            }
        });
}

void PasswordDialog::onChangeButton()
{
    if (busy())
        return;
    auto action = std::make_shared<flows::ChangeButtonAction>(flows::ChangeButtonAction::NotReady);
    runFlow([this, action] { *action = flows::OnChangeButton(m_flow); },
        [this, action] {
            const int rows = growth(m_fullSize.height(), 70);
            switch (*action) {
            case flows::ChangeButtonAction::EnteredChange:
                applyEditModes();
                resizeBy(0, rows);
                break;
            case flows::ChangeButtonAction::LeftChange:
                resizeBy(0, -rows);
                break;
            case flows::ChangeButtonAction::PinUnlock:
                if (m_seams.runPinUnlockDialog())
                    runFlow([this] { flows::AfterPinUnlock(m_flow); }, {});
                break;
            default:
                break;
            }
            updateCapsIndicator();
        });
}

void PasswordDialog::onOption()
{
    if (busy())
        return;
    auto result = std::make_shared<flows::OptionResult>();
    runFlow([this, result] { *result = flows::OnOption(m_flow, m_panel); },
        [this, result] { resizeBy(result->widthDelta, 0); });
}

void PasswordDialog::onAutoRun()
{
    if (busy())
        return;
    auto delta = std::make_shared<int>(0);
    runFlow(
        [this, delta] {
            flows::OnAutoRun(m_flow, m_panel, m_options.ownProgram, m_options.packagedResident, *delta,
                [this](int folded) { onGuiThread(m_port, [this, folded] { resizeBy(folded, 0); }); });
        },
        [this, delta] { resizeBy(*delta, 0); });
}

void PasswordDialog::onUserFormat()
{
    if (busy())
        return;
    auto delta = std::make_shared<int>(0);
    auto route = std::make_shared<flows::UserFormatRoute>(flows::UserFormatRoute::Stopped);
    runFlow([this, delta, route] { *route = flows::OnUserFormat(m_flow, m_panel, *delta); },
        [this, delta, route] {
            resizeBy(*delta, 0);
            if (*route == flows::UserFormatRoute::RunUserFormatDialog)
                m_seams.runUserFormatDialog();
        });
}

void PasswordDialog::onRemoveSafely()
{
    if (busy() || !m_state.SessionReady.load())
        return;
    m_seams.removeSafely();
}

void PasswordDialog::onCancelAutoLogin()
{
    m_state.AutoLoginCancelled = true;
    if (auto* edit = findChild<QLineEdit*>(QString::number(control::Password)))
        edit->setFocus();
}

void PasswordDialog::reject()
{
    // A flow still running finishes on its own (a drive command is never cut off);
    // it shows nothing more and the process ends once it returned.
    m_port->beginShutdown();
    QDialog::reject();
}

} // namespace kxra::ui
