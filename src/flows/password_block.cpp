#include "flows/password_block.h"

#include <algorithm>

namespace kxra::flows {

PasswordBlock PasswordBlock::fromText(const std::string& text, std::size_t maxChars)
{
    PasswordBlock block;
    const std::size_t n = std::min({ text.size(), maxChars, std::size_t { 64 } });
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '\0')
            break;
        block.m_bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
    return block;
}

PasswordBlock PasswordBlock::fromBytes(std::span<const std::uint8_t> bytes)
{
    PasswordBlock block;
    const std::size_t n = std::min(bytes.size(), std::size_t { 64 });
    std::copy_n(bytes.begin(), n, block.m_bytes.data());
    return block;
}

platform::WipedArray<64> passwordNumber(const PasswordBlock& password)
{
    platform::WipedArray<64> number;
    std::copy_n(password.block16().begin(), kPasswordChars, number.data());
    return number;
}

std::size_t PasswordBlock::length() const
{
    std::size_t n = 0;
    while (n < 64 && m_bytes[n] != 0)
        ++n;
    return n;
}

bool PasswordBlock::printable() const
{
    const std::size_t n = length();
    for (std::size_t i = 0; i < n; ++i) {
        if (m_bytes[i] < 32 || m_bytes[i] > 126)
            return false;
    }
    return true;
}

void PasswordBlock::foldLetters()
{
    for (std::size_t i = 0; i < 64; ++i) {
        if (m_bytes[i] >= 'a' && m_bytes[i] <= 'z')
            m_bytes[i] = static_cast<std::uint8_t>(m_bytes[i] - 'a' + 'A');
    }
}

bool PasswordBlock::sameText(const PasswordBlock& other) const
{
    const std::size_t n = std::max(length(), other.length());
    return std::equal(m_bytes.data(), m_bytes.data() + n, other.m_bytes.data());
}

std::string PasswordBlock::text() const
{
    return std::string(reinterpret_cast<const char*>(m_bytes.data()), length());
}

std::string foldLetters(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

} // namespace kxra::flows
