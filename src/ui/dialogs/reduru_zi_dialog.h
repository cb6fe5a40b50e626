#pragma once

// The resident Software-AutoRun program (dialog 103): a window that is never shown,
// the tray icon "Redu Ruzi" with its menu (Settings, UnInstall, Exit) on either mouse
// button, the arrival of drives and the 3 s timer before the launch. Where the
// desktop has no tray it says so once and goes on: arrivals still work. The decisions
// are the flows' (TrayAutoRun, OnUninstall); this class only wires them to Qt.

#include "flows/autorun/tray_autorun.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kxra::platform {
class UnitArrivalWatch;
}

namespace kxra::ui {

class ReduRuziDialog : public QDialog {
    Q_OBJECT
public:
    // ui: the message boxes of the menu commands; installedTool: the running executable.
    ReduRuziDialog(
        platform::Platform& platform, app::UiPort& ui, std::string installedTool, QWidget* parent = nullptr);
    ~ReduRuziDialog() override;

    QMenu* trayMenu() const { return m_menu.get(); }
    QSystemTrayIcon* trayIcon() const { return m_icon.get(); }
    bool launchPending() const { return m_timer.isActive(); }

public slots:
    // logind's Active and LockedHint of our session.
    void setSession(bool active, bool locked);
    void onUnitArrived(const QString& node);
    void openSettings();
    void uninstall();
    void exitProgram();

signals:
    // A program was started for an arrived drive.
    void launched(const QString& program, const QString& workingFolder);
    // Exit or uninstall: the process ends with code 0.
    void finishedProgram();

protected:
    void setVisible(bool visible) override;

private:
    void onTimer();
    platform::Platform& m_platform;
    app::UiPort& m_ui;
    flows::TrayAutoRun m_autoRun;
    QTimer m_timer;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<platform::UnitArrivalWatch> m_arrivals;
    bool m_settingsBusy = false;
    bool m_uninstallBusy = false;
};

} // namespace kxra::ui
