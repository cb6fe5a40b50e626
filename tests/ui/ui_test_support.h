#pragma once

// Small helpers for the widget tests: find a control by its id, type into it and press
// it with QTest, wait for a condition while the event loop runs, and a scripted person
// that answers the message boxes of a QtUiPort instead of modal windows.

#include "ui/common/qt_ui_port.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

template <class Widget = QWidget> Widget* controlOf(QWidget* root, int controlId)
{
    return root->findChild<Widget*>(QString::number(controlId));
}

// An environment variable set for the life of the object, the old value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Clicks into the edit and types the text key by key, as a person does.
inline void typeInto(QWidget* root, int controlId, const QString& text)
{
    auto* edit = controlOf<QLineEdit>(root, controlId);
    if (edit == nullptr)
        return;
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edit, text);
}

inline void clickControl(QWidget* root, int controlId)
{
    if (auto* button = controlOf<QAbstractButton>(root, controlId))
        QTest::mouseClick(button, Qt::LeftButton);
}

// Answers the boxes of a port: records every message, answers questions from a queue
// (no when the queue is empty), save questions from another.
class ScriptedPerson {
public:
    explicit ScriptedPerson(ui::QtUiPort& port)
    {
        port.setMessageHook([this](const app::UiMessage& message, bool question) {
            m_messages.push_back(message);
            m_texts.push_back(ui::QtUiPort::messageText(message).toStdString());
            if (whenShown)
                whenShown();
            if (!question || m_answers.empty())
                return false;
            const bool answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        port.setSaveFileHook([this](const std::string&) -> std::optional<std::string> {
            if (m_fileNames.empty())
                return std::nullopt;
            auto name = m_fileNames.front();
            m_fileNames.pop_front();
            return name;
        });
    }

    void answerYesNo(bool yes) { m_answers.push_back(yes); }
    // Called as each box shows (on the GUI thread), to look at the window meanwhile.
    std::function<void()> whenShown;
    void answerFileName(std::optional<std::string> name) { m_fileNames.push_back(std::move(name)); }

    const std::vector<app::UiMessage>& messages() const { return m_messages; }
    // The string ids shown (0 for the program's own texts), in order.
    std::vector<int> messageIds() const
    {
        std::vector<int> ids;
        for (const auto& message : m_messages)
            ids.push_back(message.text.empty() ? message.stringId : 0);
        return ids;
    }
    const std::vector<std::string>& texts() const { return m_texts; }

private:
    std::vector<app::UiMessage> m_messages;
    std::vector<std::string> m_texts;
    std::deque<bool> m_answers;
    std::deque<std::optional<std::string>> m_fileNames;
};

} // namespace kxra::test
