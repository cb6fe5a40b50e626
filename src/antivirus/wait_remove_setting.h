#pragma once

// The one value this tool writes in the antivirus program's settings file: "WaitRemove"
// of section "USBProtect". The file belongs to the antivirus; everything else in it is
// kept byte for byte.

#include <optional>
#include <string>

namespace kxra::antivirus {

inline constexpr int kWaitRemoveDefault = 300;

// The integer value of "WaitRemove" in section "USBProtect" as the Windows profile
// reader sees it (names compared without case, blanks around them ignored, the value's
// leading digits read as a decimal number); 0 when the key or its number is missing.
int readWaitRemove(const std::string& ini);

// The file with "WaitRemove" set to "300" when it reads as 0, nothing when the value
// is already set. Only the value's characters change; a missing key is added at the
// end of its section, a missing section at the end of the file, in the file's own
// line endings.
std::optional<std::string> withWaitRemoveSet(const std::string& ini);

} // namespace kxra::antivirus
