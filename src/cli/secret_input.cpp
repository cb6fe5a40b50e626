#include "cli/secret_input.h"

#include "platform/secure_memory.h"

namespace kxra::cli {

SecretReader::SecretReader(std::istream* lines, Terminal* terminal)
    : m_lines(lines)
    , m_terminal(terminal)
{
}

int SecretReader::next()
{
    if (m_lines != nullptr) {
        const auto c = m_lines->get();
        return m_lines->good() ? static_cast<unsigned char>(c) : -1;
    }
    return m_terminal->readChar();
}

InputStatus SecretReader::read(
    const std::string& prompt, InputKind kind, std::size_t maxChars, std::string& out)
{
    platform::secureWipe(out);
    if (m_lines == nullptr && m_terminal == nullptr)
        return InputStatus::NoTerminal;
    // Room for the whole line up front: the text is never moved, so no copy of it is
    // left behind in freed memory.
    out.reserve(maxChars + 1);
    const bool secret = m_lines == nullptr && kind == InputKind::Password;
    if (m_lines == nullptr) {
        // A password is never read where it would show as it is typed.
        if (secret && !m_terminal->setEcho(false)) {
            m_terminal->setEcho(true);
            return InputStatus::EchoNotOff;
        }
        m_terminal->write(prompt);
    }
    InputStatus status = InputStatus::Ok;
    bool sawAny = false;
    for (;;) {
        const int c = next();
        if (c < 0) {
            if (!sawAny)
                status = InputStatus::Closed;
            break;
        }
        sawAny = true;
        if (c == '\n')
            break;
        if (status != InputStatus::Ok)
            continue; // drop the rest of a refused line
        const bool control = c < 0x20 || c == 0x7F;
        if (control && c == '\r')
            continue; // a line ending in CR LF
        if (control || (kind == InputKind::Password && c > 0x7E)) {
            status = InputStatus::NotPrintable;
            continue;
        }
        if (out.size() >= maxChars) {
            status = InputStatus::TooLong;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    if (m_lines == nullptr) {
        if (secret) {
            m_terminal->setEcho(true);
            m_terminal->write("\n");
        }
    }
    if (status != InputStatus::Ok)
        platform::secureWipe(out);
    return status;
}

std::string inputError(InputStatus status, const std::string& what, std::size_t maxChars)
{
    switch (status) {
    case InputStatus::Ok:
        return {};
    case InputStatus::Closed:
        return "kxra: standard input ended before the " + what + " was given";
    case InputStatus::TooLong:
        return "kxra: the " + what + " is longer than " + std::to_string(maxChars) + " characters";
    case InputStatus::NotPrintable:
        return "kxra: the " + what
            + " holds a character that is not allowed (no control characters; a password takes printable "
              "ASCII only)";
    case InputStatus::NoTerminal:
        return "kxra: no terminal to read the " + what + " from; use --password-stdin";
    case InputStatus::EchoNotOff:
        return "kxra: the terminal cannot switch off echo, so the " + what
            + " would show as it is typed; nothing was read (use --password-stdin)";
    }
    return {};
}

} // namespace kxra::cli
