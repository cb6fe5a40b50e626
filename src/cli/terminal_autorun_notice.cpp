#include "cli/terminal_autorun_notice.h"

#include "flows/flow_messages.h"
#include "strings/message_ids.h"

#include <cstdio>

namespace kxra::cli {

std::string printableAutorunText(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
            shown += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

void TerminalAutorunNotice::show(const std::string& removedText)
{
    m_err << "kxra: " << flows::formatText(strings::msg::AutorunInfChangedTitle, { m_model }) << "\n"
          << flows::formatText(strings::msg::AutorunInfRemoved) << "\n"
          << flows::formatText(strings::msg::AutorunInfVirusWarning) << "\n"
          << "---\n"
          << printableAutorunText(removedText) << "\n---\n";
    m_err.flush();
}

} // namespace kxra::cli
