#include "cli/secret_input.h"

#include "cli/cli_texts.h"
#include "platform/secure_memory.h"

#include <cstdint>

namespace kxra::cli {

namespace {

enum class TextCheck { Ok, NotUtf8, Control };

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) with no C1
// control character (U+0080..U+009F); C0 and DEL are refused as they are read.
TextCheck checkText(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return TextCheck::NotUtf8;
        }
        if (i + length > text.size())
            return TextCheck::NotUtf8;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return TextCheck::NotUtf8;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return TextCheck::NotUtf8;
        if (code >= 0x80 && code <= 0x9F)
            return TextCheck::Control;
        i += length;
    }
    return TextCheck::Ok;
}

} // namespace

SecretReader::SecretReader(std::istream* lines, platform::Terminal* terminal)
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
    // left behind in freed memory. A text counts characters, of up to 4 bytes each.
    out.reserve((kind == InputKind::Text ? 4 * maxChars : maxChars) + 1);
    std::size_t chars = 0;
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
        // A UTF-8 continuation byte belongs to the character before it.
        const bool continuation = kind == InputKind::Text && (c & 0xC0) == 0x80;
        if (!continuation) {
            if (chars >= maxChars) {
                status = InputStatus::TooLong;
                continue;
            }
            ++chars;
        }
        out.push_back(static_cast<char>(c));
    }
    if (m_lines == nullptr) {
        if (secret) {
            m_terminal->setEcho(true);
            m_terminal->write("\n");
        }
    }
    if (status == InputStatus::Ok && kind == InputKind::Text) {
        switch (checkText(out)) {
        case TextCheck::Ok:
            break;
        case TextCheck::NotUtf8:
            status = InputStatus::NotUtf8;
            break;
        case TextCheck::Control:
            status = InputStatus::NotPrintable;
            break;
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
        return "kxra: " + tr("standard input ended before the %1 was given", { tr(what) });
    case InputStatus::TooLong:
        return "kxra: " + tr("the %1 is longer than %2 characters", { tr(what), std::to_string(maxChars) });
    case InputStatus::NotPrintable:
        return "kxra: "
            + tr("the %1 holds a character that is not allowed (no control characters; a password takes "
                 "printable ASCII only)",
                { tr(what) });
    case InputStatus::NotUtf8:
        return "kxra: " + tr("the %1 is not valid UTF-8 text; type it in a UTF-8 terminal", { tr(what) });
    case InputStatus::NoTerminal:
        return "kxra: " + tr("no terminal to read the %1 from; use --password-stdin", { tr(what) });
    case InputStatus::EchoNotOff:
        return "kxra: "
            + tr("the terminal cannot switch off echo, so the %1 would show as it is typed; nothing was read "
                 "(use --password-stdin)",
                { tr(what) });
    }
    return {};
}

} // namespace kxra::cli
