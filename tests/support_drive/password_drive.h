#pragma once

// A password as the drive takes it, and a virtual drive made with one.

#include "vdrive/provisioning.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kxra::test {

// The text in a zero-padded 16-byte block, cut at 16 bytes.
inline std::array<std::uint8_t, 16> password(const std::string& text)
{
    std::array<std::uint8_t, 16> block {};
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), block.begin());
    return block;
}

// A drive created with its private area guarded by this password.
inline vdrive::CreateOptions guarded(const std::string& pw = "Secret-42")
{
    vdrive::CreateOptions o;
    o.initialPassword = pw;
    return o;
}

} // namespace kxra::test
