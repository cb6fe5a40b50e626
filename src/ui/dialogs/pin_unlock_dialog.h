#pragma once

// The pin-code unlock window over PinUnlockFlow: the UserID-code to tell the
// administrator, the Pin-code edit, OK, Cancel and "Recover Password" (shown when the
// drive allows the Password-Recovery file). run() returns the flow's result: 1 the
// failure count was reset, 2 cancelled, -1 page 3 unreadable or the fifth wrong Pin-code.

#include "flows/flow_context.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "ui/common/qt_ui_port.h"

#include <QDialog>

namespace kxra::ui {

class PinUnlockDialog : public QDialog {
    Q_OBJECT
public:
    // The admitted drive, the program state and the platform of the password dialog.
    PinUnlockDialog(drive::DriveContext& drive, app::ProgramState& state, platform::Platform& platform,
        QWidget* parent = nullptr);

    // Starts the flow (which may end it at once) and runs the window modally.
    [[nodiscard]] int run();
    // Starts the flow and shows the window without waiting (tests, screenshots).
    void start();

    QtUiPort& port() { return m_port; }
    const flows::PinUnlockFlow& flow() const { return m_flow; }

    // The save dialog of the Password-Recovery file: "pwd" files, the suggested name in
    // the suggested folder (the desktop), a question before an existing file is replaced.
    static std::optional<std::string> askRecoveryFileName(QWidget* parent, const std::string& suggested);

private:
    void finishIfEnded();

    QtUiPort m_port;
    flows::FlowContext m_context;
    flows::PinUnlockFlow m_flow;
};

} // namespace kxra::ui
