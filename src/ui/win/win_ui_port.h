#pragma once

// The UI port over native Windows dialogs, for every window of the Windows desktop
// program. Controls are the dialog's children by their ids (GetDlgItem); id 0 is the
// window title. Messages are the string table's texts (or the program's own) in a
// MessageBoxW with the given caption and icon, owned by the window; a question with a
// warning icon (formatting, deleting) has No as its default button.
//
// Safe from any thread: a call from a worker (the admission, the unlock) is sent to the
// window's thread (SendMessageW) and the worker waits for it, as the flows expect an
// answer before they go on.

#include "app/ui_port.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace kxra::ui::win {

// The message that runs a std::function<void()>* (lParam) on the window's thread.
inline constexpr UINT kRunOnWindowThread = WM_APP + 0x31;

// The MessageBoxW style of a message: its icon, OK or Yes/No, and the default button.
UINT messageBoxStyle(const app::UiMessage& message, bool question);
// The text of a message as shown: the table's text filled with its arguments, or its own.
std::string messageText(const app::UiMessage& message);

class WinUiPort : public app::UiPort {
public:
    WinUiPort() = default;

    void showMessage(const app::UiMessage& message) override;
    bool askYesNo(const app::UiMessage& message) override;
    std::optional<std::string> askSaveFileName(
        const std::string& suggestedName, const std::string& extension) override;
    void setControlText(int controlId, const std::string& text) override;
    void setControlVisible(int controlId, bool visible) override;
    void setControlEnabled(int controlId, bool enabled) override;
    void setFocus(int controlId) override;
    std::string controlText(int controlId) override;
    // Records the first code and hands it to the end handler (default: the window's
    // dialog ends). The program returns endedWith() from main.
    void endProcess(int exitCode) override;

    // The dialog whose controls the port sets and that owns its boxes; its thread is the
    // one calls are sent to. nullptr: boxes without owner, controls ignored.
    void setWindow(HWND window);
    HWND window() const { return m_window.load(); }
    void setEndHandler(std::function<void(int)> handler) { m_endHandler = std::move(handler); }
    std::optional<int> endedWith() const;

    // From now on no box is shown and questions are answered no (the window is closing
    // while a worker still runs).
    void beginShutdown() { m_shuttingDown = true; }
    // Boxes again, once no worker of the closed window runs any more.
    void endShutdown() { m_shuttingDown = false; }
    bool shuttingDown() const { return m_shuttingDown; }

    // Runs job on the window's thread and waits for it (at once when already there, or
    // when there is no window).
    void onWindowThread(const std::function<void()>& job);
    // To be called by the window's procedure for kRunOnWindowThread.
    static void runSent(LPARAM job);

private:
    bool showBox(const app::UiMessage& message, bool question);
    HWND control(int controlId) const;

    std::atomic<HWND> m_window { nullptr };
    std::atomic<DWORD> m_windowThread { 0 };
    std::function<void(int)> m_endHandler;
    std::atomic<bool> m_shuttingDown { false };
    std::atomic<int> m_endCode { 0 };
    std::atomic<bool> m_ended { false };
};

} // namespace kxra::ui::win
