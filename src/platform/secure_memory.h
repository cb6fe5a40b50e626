#pragma once

// Buffers that held a secret (a typed password, a session key, a private exponent)
// are wiped before their memory is given back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxra::platform {

// Overwrites the bytes with zeros in a way the optimiser may not drop.
void secureWipe(void* data, std::size_t size) noexcept;

// A fixed-size byte block wiped when it goes out of scope.
template <std::size_t N> class WipedArray {
public:
    WipedArray() = default;
    WipedArray(const WipedArray& other) = default;
    WipedArray& operator=(const WipedArray& other) = default;
    ~WipedArray() { secureWipe(m_bytes.data(), N); }

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return N; }
    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return m_bytes[i]; }
    std::array<std::uint8_t, N>& bytes() { return m_bytes; }
    const std::array<std::uint8_t, N>& bytes() const { return m_bytes; }
    void clear() { secureWipe(m_bytes.data(), N); }

private:
    std::array<std::uint8_t, N> m_bytes {};
};

// A growable byte buffer wiped on destruction and on clear().
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::size_t size)
        : m_bytes(size, 0)
    {
    }
    WipedBytes(const WipedBytes&) = default;
    WipedBytes& operator=(const WipedBytes& other);
    ~WipedBytes() { clear(); }

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return m_bytes[i]; }
    void resize(std::size_t size);
    void clear();

private:
    std::vector<std::uint8_t> m_bytes;
};

// Wipes a string's characters (a password read from the terminal) and empties it.
void secureWipe(std::string& text) noexcept;

} // namespace kxra::platform
