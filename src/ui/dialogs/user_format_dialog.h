#pragma once

// The user format / full format window over UserFormatFlow: the explanation, the
// initial-password edit with the administrator's hint and a Caps Lock indicator (user
// format with an initial password), OK and Cancel. A completed format ends the program
// with code 0 through the port (the drive is no longer the one admitted); a format that
// began and failed ends it with -1 after its messages.
//
// The password dialog opens it from its "User Format" button (1100) after its identity
// check, when formatReachable() allows the route.

#include "flows/format/user_format_flow.h"
#include "ui/common/caps_lock_state.h"
#include "ui/common/qt_ui_port.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace kxra::ui {

class UserFormatDialog : public QDialog {
    Q_OBJECT
public:
    // context: the password dialog's flow context (its drive, program state, platform);
    // ops: its drive operations, wired with the process control that starts mkfs.fat;
    // services: DevResetUFD on the admitted drive, and the AutoLogin removal.
    UserFormatDialog(flows::FlowContext& context, flows::DriveOps& ops, flows::FormatServices services,
        QWidget* parent = nullptr, std::unique_ptr<CapsLockState> capsLock = nullptr);

    // Starts the flow (which may end the program at once) and runs the window modally.
    [[nodiscard]] int run();
    // Starts the flow and shows the window without waiting (tests, screenshots).
    void start();

    QtUiPort& port() { return m_port; }
    const flows::UserFormatFlow& flow() const { return m_flow; }
    // Reads Caps Lock again and shows or hides the indicator (the timer does it every 500 ms).
    void refreshCapsLock();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    QtUiPort m_port;
    flows::FlowContext m_context;
    flows::PasswordFlow m_passwordFlow;
    flows::UserFormatFlow m_flow;
    std::unique_ptr<CapsLockState> m_capsLock;
    QTimer m_capsTimer;
};

} // namespace kxra::ui
