#include "vdrive/regular_file.h"

#include "platform/file.h"

#include <cstdint>

namespace kxra::vdrive {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    // No link is followed and nothing but a regular file is read (a FIFO would block,
    // a device could be endless); the open itself never waits.
    platform::FileOpen how;
    how.noLink = true;
    how.regularOnly = true;
    platform::File file = platform::File::open(path.string(), how);
    const auto size = file.size();
    if (!size || *size > maxBytes)
        return std::nullopt;
    std::string text;
    std::uint8_t buffer[4096];
    for (;;) {
        const long long n = file.readSome(buffer);
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > maxBytes)
            return std::nullopt; // unreadable, or grew past the cap while read
        if (n == 0)
            break;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace kxra::vdrive
