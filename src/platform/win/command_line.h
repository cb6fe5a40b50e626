#pragma once

// A program's arguments as one Windows command line: each argument quoted so that the
// C runtime's parser (CommandLineToArgvW) gives it back exactly as it was, spaces,
// quotes and backslashes included. No shell ever reads it.

#include <string>
#include <vector>

namespace kxra::platform::win {

std::wstring quoteArgument(const std::wstring& argument);
std::wstring commandLine(const std::vector<std::wstring>& arguments);

// True for a batch file (.bat, .cmd), which CreateProcess would hand to the command
// interpreter, whose own parsing the quoting above does not survive.
bool isBatchFile(const std::wstring& program);

// An environment block for CreateProcess: NAME=value entries, each terminated, and one
// terminator more.
std::wstring environmentBlock(const std::vector<std::string>& entries);

} // namespace kxra::platform::win
