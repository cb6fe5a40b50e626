#pragma once

// The Autorun.inf notice on a terminal: the dialog's texts, then the removed file's
// text with every control byte shown as \xNN, so that the file cannot drive the terminal.

#include "flows/autorun/autorun_guard.h"

#include <ostream>
#include <string>

namespace kxra::cli {

class TerminalAutorunNotice : public flows::AutorunNotice {
public:
    TerminalAutorunNotice(std::ostream& err, std::string modelName)
        : m_err(err)
        , m_model(std::move(modelName))
    {
    }
    void show(const std::string& removedText) override;

private:
    std::ostream& m_err;
    std::string m_model;
};

// The text with CR LF / CR as line breaks and other control or non-ASCII bytes escaped.
std::string printableAutorunText(const std::string& text);

} // namespace kxra::cli
