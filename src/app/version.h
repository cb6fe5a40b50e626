#pragma once

// The program's own version, as its version record carries it: "1, 8, 0, 8" is
// version 1.80, compact number 1808.

namespace kxra::app {

inline constexpr const char* ProgramFileVersionText = "1, 8, 0, 8";
inline constexpr int ProgramCompactVersion = 1808;

} // namespace kxra::app
