#pragma once

// Random values that protect something (the session's challenge M and key share R2, the
// recovery-file salt, the UserID-code of the pin-code unlock) come from the operating
// system's generator, never from the time-seeded runtime generator.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kxra::drive {

// Fills bytes from the operating system's generator. False only if the generator failed
// (bytes are then zero-filled).
[[nodiscard]] bool secureRandomBytes(std::span<std::uint8_t> bytes) noexcept;

// A uniformly drawn value in [min, max] (inclusive); min when min >= max. ok (when given)
// is set false if the generator failed.
std::uint32_t secureRandomRange(std::uint32_t min, std::uint32_t max, bool* ok = nullptr) noexcept;

} // namespace kxra::drive
