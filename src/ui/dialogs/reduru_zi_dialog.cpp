#include "ui/dialogs/reduru_zi_dialog.h"

#include "flows/autorun/autorun_settings.h"
#include "flows/flow_messages.h"
#include "platform/log.h"
#include "platform/unit_arrival_watch.h"
#include "strings/message_ids.h"
#include "ui/dialogs/autorun_settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>

namespace kxra::ui {

namespace {

constexpr int kSettingsCommand = 40003;
constexpr int kUninstallCommand = 40002;
constexpr int kExitCommand = 57665;

QAction* menuItem(QMenu& menu, int command, int textId)
{
    QAction* action = menu.addAction(QString::fromStdString(flows::formatText(textId)));
    action->setObjectName(QString::number(command));
    return action;
}

// A small key on a dark square: the drive maker's tray picture.
QIcon trayPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 3));
    painter.drawEllipse(QPointF(11, 16), 6, 6);
    painter.drawLine(QPointF(17, 16), QPointF(28, 16));
    painter.drawLine(QPointF(24, 16), QPointF(24, 21));
    return QIcon(pixmap);
}

} // namespace

ReduRuziDialog::ReduRuziDialog(
    platform::Platform& platform, app::UiPort& ui, std::string installedTool, QWidget* parent)
    : QDialog(parent)
    , m_platform(platform)
    , m_ui(ui)
    , m_autoRun(platform, std::move(installedTool))
    , m_menu(std::make_unique<QMenu>())
{
    setObjectName(QStringLiteral("103"));
    m_timer.setInterval(static_cast<int>(flows::kTrayLaunchDelayMs));
    // A coarse timer may fire up to 5 % early; the wait is at least its 3 s.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReduRuziDialog::onTimer);

    connect(menuItem(*m_menu, kSettingsCommand, strings::msg::SettingsMenu), &QAction::triggered, this,
        &ReduRuziDialog::openSettings);
    connect(menuItem(*m_menu, kUninstallCommand, strings::msg::UninstallMenu), &QAction::triggered, this,
        &ReduRuziDialog::uninstall);
    connect(menuItem(*m_menu, kExitCommand, strings::msg::ExitMenu), &QAction::triggered, this,
        &ReduRuziDialog::exitProgram);

    m_icon = std::make_unique<QSystemTrayIcon>(trayPicture());
    m_icon->setToolTip(QStringLiteral("Redu Ruzi"));
    // The same menu on either button; the context menu covers the right one.
    m_icon->setContextMenu(m_menu.get());
    connect(
        m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_menu->popup(QCursor::pos());
        });
    m_icon->show();

    m_arrivals = std::make_unique<platform::UnitArrivalWatch>(platform.devices, platform.loop,
        [this](const std::string& node) { onUnitArrived(QString::fromStdString(node)); });
}

ReduRuziDialog::~ReduRuziDialog()
{
    if (m_icon)
        m_icon->hide();
}

void ReduRuziDialog::setVisible(bool visible)
{
    (void)visible; // the window itself never shows: only its icon does
    QDialog::setVisible(false);
}

void ReduRuziDialog::setSession(bool active, bool locked)
{
    m_autoRun.setSession(active, locked);
}

void ReduRuziDialog::onUnitArrived(const QString& node)
{
    if (m_autoRun.onUnitArrived(node.toStdString())) {
        KXRA_LOG() << "drive arrived with the tool, launch in 3 s:" << m_autoRun.pending()->root.c_str();
        m_timer.start(); // restarts the wait when another one was pending
    }
}

void ReduRuziDialog::onTimer()
{
    m_timer.stop();
    if (auto started = m_autoRun.onTimer())
        emit launched(
            QString::fromStdString(started->program), QString::fromStdString(started->workingFolder));
}

void ReduRuziDialog::openSettings()
{
    if (m_settingsBusy)
        return;
    m_settingsBusy = true;
    AutoRunSettingsDialog dialog(
        flows::readAutoRunSettings(m_platform.settings), flows::autoRunChoices(m_platform));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (dialog.exec() == QDialog::Accepted)
        flows::writeAutoRunSettings(m_platform.settings, dialog.values());
    m_settingsBusy = false;
}

void ReduRuziDialog::uninstall()
{
    if (m_uninstallBusy)
        return;
    m_uninstallBusy = true;
    const auto outcome = flows::OnUninstall(m_platform, m_ui, [this] { m_icon->hide(); });
    m_uninstallBusy = false;
    if (outcome == flows::UninstallOutcome::Uninstalled)
        emit finishedProgram();
}

void ReduRuziDialog::exitProgram()
{
    m_icon->hide();
    emit finishedProgram();
}

void showNoTrayNotice()
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Redu Ruzi"),
        QStringLiteral("This desktop has no system tray, so the Software-AutoRun icon and its menu "
                       "cannot be shown. Kestrel drives are still started when they are attached."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace kxra::ui
