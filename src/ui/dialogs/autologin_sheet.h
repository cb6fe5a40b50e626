#pragma once

// The AutoLogin sheet ("AutoLogin Setup"): a property sheet with the page of the PCs
// registered on the attached drive (CPageAutoLogin0) and the page of the drives
// registered on this PC (CPageAutoLogin1). The password dialog opens it after the
// right password with "AutoLogin setup" ticked, holding the drive's operation lock
// while it is open; the password just verified (state.TypedPassword) is what a
// registration stores. Every action is a call of flows::AutoLogin on a worker thread,
// so the window stays live while the drive works; its messages come through the port.

#include "flows/autologin/autologin.h"
#include "flows/password_flow.h"
#include "ui/common/flow_worker.h"
#include "ui/common/qt_ui_port.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTabWidget;

namespace kxra::ui {

class CPageAutoLogin0;
class CPageAutoLogin1;

class CSheetAutoLogin : public QDialog {
    Q_OBJECT
public:
    // context: the password dialog's (its drive, program state, platform); ops: its
    // drive operations.
    CSheetAutoLogin(flows::FlowContext& context, flows::DriveOps& ops, QWidget* parent = nullptr);
    ~CSheetAutoLogin() override;

    // Shows the sheet on its first page and activates that page.
    void start();

    QtUiPort& port() { return m_port; }
    QTabWidget* tabs() const { return m_tabs; }
    // An action of a page runs (or one follows it).
    bool busy() const { return m_busy; }

    // Runs job on the worker, then after on the GUI thread; false while one runs.
    bool runFlow(std::function<void()> job, std::function<void()> after);

signals:
    void flowDone();

protected:
    void reject() override;

private:
    void activate(int page);

    QtUiPort m_port;
    flows::FlowContext m_context;
    flows::PasswordFlow m_flow;
    flows::AutoLoginEntries m_entries;
    flows::AutoLogin m_autoLogin;
    QTabWidget* m_tabs = nullptr;
    CPageAutoLogin0* m_pcPage = nullptr;
    CPageAutoLogin1* m_drivePage = nullptr;
    FlowWorker m_worker;
    std::function<void()> m_after;
    bool m_busy = false;
};

} // namespace kxra::ui
