#pragma once

// The program's own version, as its version record carries it: "1, 8, 0, 8" is
// version 1.80, compact number 1808. The release number is the same four digits as
// the package and `--version` of every program name it.

namespace kxra::app {

inline constexpr const char* ProgramFileVersionText = "1, 8, 0, 8";
inline constexpr int ProgramCompactVersion = 1808;
inline constexpr const char* ProgramReleaseText = "1.8.0.8";

// The release text names the same digits as the version record ("1, 8, 0, 8").
constexpr bool releaseMatchesFileVersion(const char* file, const char* release)
{
    for (;; ++file, ++release) {
        while (*file == ',' || *file == ' ')
            ++file;
        if (*release == '.')
            ++release;
        if (*file != *release)
            return false;
        if (*file == '\0')
            return true;
    }
}
static_assert(releaseMatchesFileVersion(ProgramFileVersionText, ProgramReleaseText));

} // namespace kxra::app
