#pragma once

// The pin-code unlock window (dialog 154) over PinUnlockFlow: the flow issues the
// UserID-code, checks the Pin-code, counts the wrong ones in page 3 and builds the
// Password-Recovery file; this window only forwards the edit's changes and the buttons.
// The save question of the recovery file is the port's GetSaveFileNameW.

#include "flows/flow_context.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "ui/win/win_ui_port.h"

#include <windows.h>

namespace kxra::ui::win {

class WinPinUnlockDialog {
public:
    // The admitted drive, the program state and the platform of the password dialog.
    WinPinUnlockDialog(drive::DriveContext& drive, app::ProgramState& state, platform::Platform& platform);

    // Modal over owner: the flow's result (PinUnlockFlow::ResultOk, ResultCancel or
    // ResultFailed).
    [[nodiscard]] int run(HWND owner);

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(int id, int notification);
    void endIfFinished();

    WinUiPort m_port;
    flows::FlowContext m_context;
    flows::PinUnlockFlow m_flow;
    HWND m_window = nullptr;
};

} // namespace kxra::ui::win
