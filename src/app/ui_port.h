#pragma once

// The port through which the tool talks to the person: the desktop dialogs implement
// it with widgets, kxra with a terminal, the tests with a script that records what
// was shown and answers the questions.

#include <optional>
#include <string>
#include <vector>

namespace kxra::app {

enum class MessageIcon { None, Exclamation, Information, Error, Question };

// The answer a question gives when the person just presses Enter.
enum class DefaultAnswer { Yes, No };

struct UiMessage {
    int stringId = 0; // number of the text in the string table; 0 when text is given
    std::vector<std::string> args; // printf-style arguments of the text, already as text
    std::string text; // a text of the program itself ("SYSTEM-ERROR: SDM_LoadPage")
    std::string caption; // empty for most boxes, "Error" for internal failures
    MessageIcon icon = MessageIcon::None;
    // For a question: No wherever yes destroys data (a format, a deletion).
    DefaultAnswer defaultAnswer = DefaultAnswer::Yes;
};

class UiPort {
public:
    virtual ~UiPort() = default;
    virtual void showMessage(const UiMessage& message) = 0;
    // A yes/no question; true for yes.
    virtual bool askYesNo(const UiMessage& message) = 0;
    // A file name to save to (extension without dot, e.g. "pwd"); nothing when cancelled.
    virtual std::optional<std::string> askSaveFileName(
        const std::string& suggestedName, const std::string& extension)
        = 0;
    // Controls of the dialogs, by their ids (1090, 1091, ...).
    virtual void setControlText(int controlId, const std::string& text) = 0;
    virtual void setControlVisible(int controlId, bool visible) = 0;
    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    virtual void setFocus(int controlId) = 0;
    virtual std::string controlText(int controlId) = 0;
    // Ends the process with the exit code (0: drive fine but the user may not go on; -1: drive unusable).
    virtual void endProcess(int exitCode) = 0;
};

} // namespace kxra::app
