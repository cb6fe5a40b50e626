#pragma once

// The UI port over Qt widgets, for every dialog of the desktop program. Controls are
// the window's child widgets whose objectName is their id ("1090"); id 0 is the window
// title. Messages are the string table's texts (or the program's own) in a modal box
// with the given caption and icon, owned by the window.
//
// Safe from any thread: a call from a worker (the admission) runs on the GUI thread and
// the worker waits for it, as the flows expect an answer before they go on.
//
// Tests answer the boxes with a hook instead of modal windows (see tests/ui/ui_test_support.h).

#include "app/ui_port.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>

namespace kxra::ui {

class QtUiPort : public QObject, public app::UiPort {
    Q_OBJECT
public:
    explicit QtUiPort(QWidget* window);

    void showMessage(const app::UiMessage& message) override;
    bool askYesNo(const app::UiMessage& message) override;
    std::optional<std::string> askSaveFileName(
        const std::string& suggestedName, const std::string& extension) override;
    void setControlText(int controlId, const std::string& text) override;
    void setControlVisible(int controlId, bool visible) override;
    void setControlEnabled(int controlId, bool enabled) override;
    void setFocus(int controlId) override;
    std::string controlText(int controlId) override;
    // Records the code and hands it to the end handler (default: the event loop quits
    // with it, so main returns it). Later calls keep the first code.
    void endProcess(int exitCode) override;

    // The child widget named by the id, or nullptr.
    QWidget* control(int controlId) const;
    QWidget* window() const { return m_window; }
    // The window whose controls the port sets and that owns its boxes (one port serves
    // the start-up, then the password dialog).
    void setWindow(QWidget* window) { m_window = window; }

    // The text of a message as shown (table text filled with its arguments, or its own).
    static QString messageText(const app::UiMessage& message);

    // Instead of a modal box: the hook gets the message (question = a yes/no box) and
    // returns the answer (ignored for plain messages).
    using MessageHook = std::function<bool(const app::UiMessage& message, bool question)>;
    void setMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }
    using SaveFileHook = std::function<std::optional<std::string>(const std::string& suggested)>;
    void setSaveFileHook(SaveFileHook hook) { m_saveFileHook = std::move(hook); }
    void setEndHandler(std::function<void(int)> handler) { m_endHandler = std::move(handler); }
    std::optional<int> endedWith() const;

    // From now on no box is shown and questions are answered no (the window is
    // closing while a worker still runs).
    void beginShutdown() { m_shuttingDown = true; }
    bool shuttingDown() const { return m_shuttingDown; }

signals:
    // Every message, before it is shown (for traces and the screenshot run).
    void messageShown(int stringId, const QString& text);

private:
    bool showBox(const app::UiMessage& message, bool question);

    QPointer<QWidget> m_window;
    MessageHook m_messageHook;
    SaveFileHook m_saveFileHook;
    std::function<void(int)> m_endHandler;
    std::atomic<bool> m_shuttingDown { false };
    std::atomic<int> m_endCode { 0 };
    std::atomic<bool> m_ended { false };
};

} // namespace kxra::ui
