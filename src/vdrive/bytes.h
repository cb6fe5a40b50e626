#pragma once

// Little helpers for the byte blocks of the drive: explicit little- and big-endian
// fields and hexadecimal text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::vdrive {

inline std::uint16_t readLe16(std::span<const std::uint8_t> b, std::size_t at)
{
    return b.size() < at + 2 ? 0 : static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t readLe32(std::span<const std::uint8_t> b, std::size_t at)
{
    if (b.size() < at + 4)
        return 0;
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint32_t readBe32(std::span<const std::uint8_t> b, std::size_t at)
{
    if (b.size() < at + 4)
        return 0;
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16)
        | (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}
inline void writeLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v)
{
    if (b.size() < at + 2)
        return;
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        return;
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void writeBe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        return;
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::string toHex(std::span<const std::uint8_t> bytes);
// Decodes an even number of hexadecimal digits; nothing on any other text.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text);

} // namespace kxra::vdrive
