#include "support_drive/scripted_ui.h"

#include <gtest/gtest.h>

namespace kxra::test {

void ScriptedUi::showMessage(const app::UiMessage& message)
{
    m_messages.push_back(message);
}

bool ScriptedUi::askYesNo(const app::UiMessage& message)
{
    m_questions.push_back(message);
    if (m_yesNo.empty()) {
        ADD_FAILURE() << "unexpected yes/no question " << message.stringId << " " << message.text;
        return false;
    }
    bool answer = m_yesNo.front();
    m_yesNo.pop_front();
    return answer;
}

std::optional<std::string> ScriptedUi::askSaveFileName(
    const std::string& suggestedName, const std::string& extension)
{
    if (m_fileNames.empty()) {
        ADD_FAILURE() << "unexpected file-name question " << suggestedName << "." << extension;
        return std::nullopt;
    }
    auto answer = m_fileNames.front();
    m_fileNames.pop_front();
    return answer;
}

void ScriptedUi::setControlText(int controlId, const std::string& text)
{
    m_controls[controlId].text = text;
}

void ScriptedUi::setControlVisible(int controlId, bool visible)
{
    m_controls[controlId].visible = visible;
}

void ScriptedUi::setControlEnabled(int controlId, bool enabled)
{
    m_controls[controlId].enabled = enabled;
}

void ScriptedUi::setFocus(int controlId)
{
    m_focus = controlId;
}

std::string ScriptedUi::controlText(int controlId)
{
    return m_controls[controlId].text;
}

void ScriptedUi::endProcess(int exitCode)
{
    m_exitCode = exitCode;
    throw ProcessEnded { exitCode };
}

std::vector<int> ScriptedUi::messageIds() const
{
    std::vector<int> ids;
    for (const auto& message : m_messages)
        ids.push_back(message.stringId);
    return ids;
}

std::vector<std::string> ScriptedUi::messageTexts() const
{
    std::vector<std::string> texts;
    for (const auto& message : m_messages)
        if (!message.text.empty())
            texts.push_back(message.text);
    return texts;
}

} // namespace kxra::test
