#include "ui/dialogs/desktop_monitor.h"

#include "app/host_utilities.h"
#include "flows/monitor/safe_removal.h"
#include "platform/log.h"
#include "strings/message_ids.h"
#include "ui/dialogs/autorun_change_dialog.h"

#include <QEvent>
#include <QGuiApplication>

#include <filesystem>

namespace kxra::ui {

namespace {
constexpr int kWindowTimerMs = 500;
constexpr int kWindowTimerRuns = 6;
constexpr unsigned kMonitorEndWaitMs = 15000;
} // namespace

DesktopMonitor::DesktopMonitor(flows::FlowContext& ctx, flows::DriveOps& drive, flows::MonitorTarget target,
    std::string modelName, QWidget* dialog)
    : QObject(dialog)
    , m_ctx(ctx)
    , m_drive(drive)
    , m_target(std::move(target))
    , m_model(std::move(modelName))
    , m_dialog(dialog)
    , m_notice(std::make_unique<DialogAutorunNotice>(m_model, dialog))
{
    m_windowTimer.setInterval(kWindowTimerMs);
    connect(&m_windowTimer, &QTimer::timeout, this, &DesktopMonitor::closeWindowsOnce);
}

DesktopMonitor::~DesktopMonitor() = default;

void DesktopMonitor::becomeMonitor()
{
    if (m_dialog) {
        m_dialog->setWindowTitle(QString::fromLatin1(kMonitorTitle));
        m_dialog->hide();
        m_dialog->installEventFilter(this);
    }
    m_monitor = std::make_unique<flows::UnitMonitor>(
        m_ctx, m_drive, m_ctx.platform.session, m_ctx.platform.attributes, *m_notice, m_target);
    m_monitor->onEnded([this](int exitCode, platform::EndReason reason, const flows::CloseReport&) {
        KXRA_LOG() << "monitor ends:" << platform::endReasonText(reason);
        if (reason == platform::EndReason::DriveRemoved && m_safeRemovalDone)
            m_ctx.ui.showMessage(
                app::UiMessage { strings::msg::SafelyRemoved, {}, {}, {}, app::MessageIcon::None });
        m_ctx.ui.endProcess(exitCode);
    });
    // The end of the desktop session, as Qt hears it.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
            [this] { m_monitor->closeAndEnd(platform::EndReason::SessionRemoved); });
        connect(app, &QCoreApplication::aboutToQuit, this,
            [this] { m_monitor->closeAndEnd(platform::EndReason::SessionRemoved); });
    }
    std::vector<std::string> notes;
    if (m_monitor->start(notes) == flows::UnitMonitor::Start::SecondMonitor) {
        m_ctx.ui.endProcess(0); // the unit stays open under the other monitor's watch
        return;
    }
    for (const auto& note : notes)
        KXRA_WARN() << "monitor:" << note.c_str();
    KXRA_LOG() << "monitor: watching the user unit";
}

void DesktopMonitor::removeSafely(transport::UsbIdentity& identity)
{
    if (flows::OnSafeRemoval(m_ctx, m_drive, identity, [this] { endOtherMonitor(m_ctx.platform.mutexes); })
        == flows::SafeRemovalOutcome::Removed) {
        m_safeRemovalDone = true;
        m_ctx.ui.endProcess(0);
    }
}

void DesktopMonitor::endOtherMonitor(platform::NamedMutexes& mutexes)
{
    mutexes.endHolder("KXRAAES_M2", kMonitorEndWaitMs);
}

void DesktopMonitor::startClosingUserDriveWindows()
{
    m_windowRuns = 0;
    m_windowTimer.start();
}

void DesktopMonitor::closeWindowsOnce()
{
    const std::string& mountPoint = m_ctx.state.UserMountPoint;
    if (!mountPoint.empty()) {
        const std::string folderName = std::filesystem::path(mountPoint).filename().string();
        for (const std::string& title : { mountPoint, folderName }) {
            if (auto window = app::FindWindowTitled(m_ctx.platform.windows, title))
                m_ctx.platform.windows.requestClose(*window);
        }
    }
    if (++m_windowRuns >= kWindowTimerRuns)
        m_windowTimer.stop();
}

bool DesktopMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The monitor stays invisible whatever asks to show it.
    if (watched == m_dialog && event->type() == QEvent::Show && m_ctx.state.MonitorMode) {
        QMetaObject::invokeMethod(m_dialog, "hide", Qt::QueuedConnection);
        return false;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kxra::ui
