#pragma once

// The Autorun.inf guard of the user unit: an AUTORUN.INF at the volume's root may hold
// only its section header and ICON / LABEL lines. Anything else is taken as the mark
// of malware: the file is removed, an empty hidden placeholder of the same name is
// held while the person is told what the file said, then removed as well.

#include "platform/file_attributes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kxra::flows {

// The guard judges a file by this many bytes from its start, never more.
inline constexpr std::size_t kAutorunScanBytes = 240;

// Lines of the data that start with none of "[AUTORUN]", "ICON", "LABEL" (compared
// case-insensitively as prefixes, after leading blanks). Lines end at carriage
// returns only, so a file with bare line feeds is judged by its first non-blank line.
int CountOffendingAutorunLines(std::span<const std::uint8_t> data);

// Shows the removed file's text (its first bytes, up to 240, up to a NUL) while the
// placeholder is held; returns when the person closed the notice.
class AutorunNotice {
public:
    virtual ~AutorunNotice() = default;
    virtual void show(const std::string& removedText) = 0;
};

// The guard on the volume mounted at root. 0: no AUTORUN.INF (or it is a folder), or
// a clean one; -1: the entry cannot be opened for reading (a placeholder held by a
// notice, or not a regular file); otherwise the number of offending lines, after the
// file was removed and the notice shown. The name is matched case-insensitively.
[[nodiscard]] int CheckAutorunInf(
    const std::string& root, AutorunNotice& notice, platform::FileAttributes& attributes);

} // namespace kxra::flows
