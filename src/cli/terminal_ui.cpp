#include "cli/terminal_ui.h"

#include "platform/secure_memory.h"
#include "strings/string_format.h"

namespace kxra::cli {

TerminalUi::TerminalUi(std::ostream& err, platform::Terminal* terminal, YesNoPolicy policy)
    : m_err(err)
    , m_terminal(terminal)
    , m_policy(policy)
{
}

TerminalUi::~TerminalUi()
{
    clearEdits();
}

std::string TerminalUi::render(const app::UiMessage& message)
{
    std::string body = message.text.empty() ? strings::format(message.stringId, message.args) : message.text;
    if (!message.caption.empty())
        body = message.caption + ": " + body;
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n'))
        body.pop_back();
    return body;
}

void TerminalUi::showMessage(const app::UiMessage& message)
{
    m_shownIds.push_back(message.text.empty() ? message.stringId : 0);
    m_shownTexts.push_back(render(message));
    m_err << m_shownTexts.back() << "\n";
    m_err.flush();
}

bool TerminalUi::askYesNo(const app::UiMessage& message)
{
    const std::string question = render(message);
    if (m_policy == YesNoPolicy::AssumeYes) {
        m_err << question << " [yes: --yes]\n";
        return true;
    }
    if (m_terminal == nullptr) {
        m_err << question << " [no: no terminal to ask; --yes answers yes]\n";
        return false;
    }
    m_terminal->write(question + " [y/N] ");
    std::string answer;
    for (int c = m_terminal->readChar(); c >= 0 && c != '\n'; c = m_terminal->readChar()) {
        if (answer.size() < 16)
            answer.push_back(static_cast<char>(c));
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

std::optional<std::string> TerminalUi::askSaveFileName(const std::string&, const std::string&)
{
    return m_saveTarget;
}

void TerminalUi::setControlText(int controlId, const std::string& text)
{
    platform::secureWipe(m_texts[controlId]);
    m_texts[controlId] = text;
}

void TerminalUi::setControlVisible(int, bool) { }

void TerminalUi::setControlEnabled(int controlId, bool enabled)
{
    m_enabled[controlId] = enabled;
}

bool TerminalUi::controlEnabled(int controlId) const
{
    const auto it = m_enabled.find(controlId);
    return it == m_enabled.end() || it->second;
}

void TerminalUi::setFocus(int) { }

std::string TerminalUi::controlText(int controlId)
{
    const auto it = m_texts.find(controlId);
    return it == m_texts.end() ? std::string() : it->second;
}

void TerminalUi::endProcess(int exitCode)
{
    if (!m_ended)
        m_ended = exitCode;
}

void TerminalUi::type(int controlId, const std::string& text)
{
    setControlText(controlId, text);
}

void TerminalUi::clearEdits()
{
    for (auto& [id, text] : m_texts)
        platform::secureWipe(text);
}

} // namespace kxra::cli
