#pragma once

// A scripted person for the flows: records every message and control change, answers
// yes/no questions and file-name questions from queues, and turns endProcess into an
// exception the test can catch (a flow must not go on after ending the process).

#include "app/ui_port.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

struct ProcessEnded {
    int exitCode;
};

class ScriptedUi : public app::UiPort {
public:
    void showMessage(const app::UiMessage& message) override;
    bool askYesNo(const app::UiMessage& message) override;
    std::optional<std::string> askSaveFileName(
        const std::string& suggestedName, const std::string& extension) override;
    void setControlText(int controlId, const std::string& text) override;
    void setControlVisible(int controlId, bool visible) override;
    void setControlEnabled(int controlId, bool enabled) override;
    void setFocus(int controlId) override;
    std::string controlText(int controlId) override;
    void endProcess(int exitCode) override;

    // Script: answers in order; an unanswered question fails the test.
    void answerYesNo(bool yes) { m_yesNo.push_back(yes); }
    void answerFileName(std::optional<std::string> name) { m_fileNames.push_back(std::move(name)); }
    // What the person types into a control.
    void type(int controlId, const std::string& text) { m_controls[controlId].text = text; }

    struct Control {
        std::string text;
        bool visible = true;
        bool enabled = true;
    };
    const std::vector<app::UiMessage>& messages() const { return m_messages; }
    const std::vector<app::UiMessage>& questions() const { return m_questions; }
    // String ids of the messages shown (0 for program texts), in order.
    std::vector<int> messageIds() const;
    // The program texts ("SYSTEM-ERROR: ...") shown, in order.
    std::vector<std::string> messageTexts() const;
    const Control& control(int controlId) { return m_controls[controlId]; }
    std::optional<int> focus() const { return m_focus; }
    std::optional<int> exitCode() const { return m_exitCode; }

private:
    std::vector<app::UiMessage> m_messages;
    std::vector<app::UiMessage> m_questions;
    std::deque<bool> m_yesNo;
    std::deque<std::optional<std::string>> m_fileNames;
    std::map<int, Control> m_controls;
    std::optional<int> m_focus;
    std::optional<int> m_exitCode;
};

} // namespace kxra::test
