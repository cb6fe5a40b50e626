#pragma once

// The UI port of kxra: messages are the string table's texts on standard error, yes/no
// questions go to the terminal, the values a flow reads from its edits are set by the
// command (from what was typed) before the flow runs. Ending the process is recorded,
// not carried out: the command returns and kxra exits with the code.

#include "app/ui_port.h"
#include "platform/terminal.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kxra::cli {

enum class YesNoPolicy {
    Ask, // ask on the terminal; without one the answer is no
    AssumeYes, // --yes
};

class TerminalUi : public app::UiPort {
public:
    TerminalUi(std::ostream& err, platform::Terminal* terminal, YesNoPolicy policy);
    ~TerminalUi() override;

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

    // The file a save question answers with (kxra recovery-file PATH).
    void setSaveTarget(std::string path) { m_saveTarget = std::move(path); }
    // What the person typed into an edit, for the flow to read.
    void type(int controlId, const std::string& text);
    // Wipes every edit's text.
    void clearEdits();

    std::optional<int> endedWith() const { return m_ended; }
    // Numbers of the messages shown, 0 for the program's own texts.
    const std::vector<int>& shownIds() const { return m_shownIds; }
    const std::vector<std::string>& shownTexts() const { return m_shownTexts; }
    bool controlEnabled(int controlId) const;

    // The text a message shows: its own text or the table's, filled, with its caption.
    static std::string render(const app::UiMessage& message);

private:
    std::ostream& m_err;
    platform::Terminal* m_terminal;
    YesNoPolicy m_policy;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_enabled;
    std::optional<std::string> m_saveTarget;
    std::optional<int> m_ended;
    std::vector<int> m_shownIds;
    std::vector<std::string> m_shownTexts;
};

} // namespace kxra::cli
