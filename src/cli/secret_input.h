#pragma once

// Reading what the person types for a flow: passwords and hints, one per line, from
// standard input (--password-stdin) or from the terminal without echo. Never from the
// command line or the environment. Every buffer that held a password is wiped.

#include "platform/terminal.h"

#include <istream>
#include <ostream>
#include <string>

namespace kxra::cli {

enum class InputStatus {
    Ok,
    Closed, // the input ended before a line came
    TooLong, // more characters than the field takes (the rest of the line is dropped)
    NotPrintable, // a control character (or, in a password, anything but printable ASCII)
    NotUtf8, // a text whose bytes are not UTF-8: the drive could not show it as typed
    NoTerminal, // no terminal to read from and no --password-stdin
    EchoNotOff, // the terminal cannot hide a password: nothing was read
};

enum class InputKind {
    Password, // printable ASCII (32..126), what the drive takes
    Text, // a hint or a Pin-code: UTF-8 without control characters (C0, DEL or C1)
};

// Limits of what a line may hold.
inline constexpr std::size_t kMaxPasswordChars = 16;
inline constexpr std::size_t kMaxHintChars = 26;
inline constexpr std::size_t kMaxPinChars = 9;

class SecretReader {
public:
    // lines: standard input when --password-stdin was given, else nullptr (the terminal).
    SecretReader(std::istream* lines, platform::Terminal* terminal);

    // Reads one line into out (wiped first). The prompt goes to the terminal only.
    InputStatus read(const std::string& prompt, InputKind kind, std::size_t maxChars, std::string& out);

private:
    [[nodiscard]] int next();

    std::istream* m_lines;
    platform::Terminal* m_terminal;
};

// What a failed read means to the person (a clear one-line error).
std::string inputError(InputStatus status, const std::string& what, std::size_t maxChars);

} // namespace kxra::cli
