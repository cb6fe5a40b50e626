#include "drive/secure_random.h"

#include <algorithm>

#include <cryptopp/osrng.h>

namespace kxra::drive {

bool secureRandomBytes(std::span<std::uint8_t> bytes) noexcept
{
    if (bytes.empty())
        return true;
    try {
        CryptoPP::AutoSeededRandomPool pool;
        pool.GenerateBlock(bytes.data(), bytes.size());
        return true;
    } catch (...) {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t { 0 });
        return false;
    }
}

std::uint32_t secureRandomRange(std::uint32_t min, std::uint32_t max, bool* ok) noexcept
{
    if (ok != nullptr)
        *ok = true;
    if (min >= max)
        return min;
    try {
        CryptoPP::AutoSeededRandomPool pool;
        return pool.GenerateWord32(min, max);
    } catch (...) {
        if (ok != nullptr)
            *ok = false;
        return min;
    }
}

} // namespace kxra::drive
