#pragma once

// A typed password as the drive takes it: at most 16 characters, zero-filled to 16
// bytes, in a buffer wiped when it goes away. Letters a..z are turned to A..Z on a
// drive whose passwords are not case-sensitive; no other character changes.

#include "platform/secure_memory.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kxra::flows {

inline constexpr std::size_t kPasswordChars = 16;
inline constexpr std::size_t kHintChars = 26;

class PasswordBlock {
public:
    PasswordBlock() = default;
    // The first maxChars characters of the text (16 for a password), zero-filled.
    static PasswordBlock fromText(const std::string& text, std::size_t maxChars = kPasswordChars);
    static PasswordBlock fromBytes(std::span<const std::uint8_t> bytes);

    // Characters before the first zero byte.
    std::size_t length() const;
    bool empty() const { return length() == 0; }
    // Every character is printable ASCII (32..126).
    bool printable() const;
    // a..z to A..Z, nothing else.
    void foldLetters();
    // The 16 bytes the drive takes.
    std::span<const std::uint8_t, kPasswordChars> block16() const
    {
        return std::span<const std::uint8_t, kPasswordChars>(m_bytes.data(), kPasswordChars);
    }
    // The whole buffer (hints use up to 26 characters).
    std::span<const std::uint8_t> bytes() const { return { m_bytes.data(), m_bytes.size() }; }
    // The same text (the texts compared over the longer of the two lengths).
    bool sameText(const PasswordBlock& other) const;
    // The text as a string (for a hint, which is no secret).
    std::string text() const;
    void clear() { m_bytes.clear(); }

private:
    platform::WipedArray<65> m_bytes; // 64 characters and a terminator at most
};

// The password as the 64-byte number the key arithmetic takes (its 16 bytes, zeros
// above), in a buffer that wipes itself.
platform::WipedArray<64> passwordNumber(const PasswordBlock& password);

// Folds a..z to A..Z in a text (hints of a drive whose passwords are not case-sensitive).
std::string foldLetters(std::string text);

} // namespace kxra::flows
