#pragma once

// kxra's own texts (its prompts and messages; the drive's messages come from the string
// table) in the language in use: the English text is the key, Japanese sits beside it.
// "%1", "%2" in a text are filled with the arguments.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kxra::cli {

std::string tr(std::string_view english, std::initializer_list<std::string> args = {});

// Text from the drive or a file made safe to print on a terminal: control characters
// (escape sequences among them) become '?'.
std::string printable(std::string_view text);

} // namespace kxra::cli
