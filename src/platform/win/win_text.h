#pragma once

// Text at the seam to Windows: the layers above speak UTF-8, the system's wide calls
// UTF-16. Conversions never fail loudly: a byte that is not UTF-8 becomes U+FFFD, so a
// path or a name is never cut short at a bad byte.

#include <string>
#include <string_view>

namespace kxra::platform::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The errno value that best names a Windows error code (ERROR_FILE_NOT_FOUND -> ENOENT,
// ERROR_ACCESS_DENIED -> EACCES, ...); EIO for one without a closer match.
int errnoOfWindowsError(unsigned long error);
// errnoOfWindowsError(GetLastError()).
int lastErrno();

// The system's own message for an error code, in English where it has one ("" when none).
std::string windowsErrorText(unsigned long error);

} // namespace kxra::platform::win
