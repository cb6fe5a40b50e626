#include "platform/secure_memory.h"

#include <algorithm>
#include <cstring>

namespace kxra::platform {

void secureWipe(std::string& text) noexcept
{
    secureWipe(text.data(), text.size());
    text.clear();
}

WipedBytes& WipedBytes::operator=(const WipedBytes& other)
{
    if (this != &other) {
        clear();
        m_bytes = other.m_bytes;
    }
    return *this;
}

void WipedBytes::resize(std::size_t size)
{
    // Growing may move the bytes: copy into a fresh buffer and wipe the old one.
    std::vector<std::uint8_t> grown(size, 0);
    std::memcpy(grown.data(), m_bytes.data(), std::min(size, m_bytes.size()));
    clear();
    m_bytes = std::move(grown);
}

void WipedBytes::clear()
{
    secureWipe(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

} // namespace kxra::platform
