#pragma once

// The field primitives every page view is built from: bytes, little-endian integers,
// zero-terminated texts, 64-byte big numbers and byte flags at fixed offsets. Every
// access is checked against the page size at compile time of the view (constant
// offsets) and at run time here, so a wrong offset can never reach past the page.

#include "drive/config_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxra::drive {

// A field of a page: where it starts and how many bytes it has.
struct PageField {
    std::size_t offset;
    std::size_t width;
    constexpr bool fits() const { return offset <= kConfigPageSize && width <= kConfigPageSize - offset; }
};

namespace fields {

std::uint8_t readByte(const ConfigPage& page, std::size_t offset);
void writeByte(ConfigPage& page, std::size_t offset, std::uint8_t value);

std::uint16_t readU16(const ConfigPage& page, std::size_t offset);
void writeU16(ConfigPage& page, std::size_t offset, std::uint16_t value);

std::uint32_t readU32(const ConfigPage& page, std::size_t offset);
void writeU32(ConfigPage& page, std::size_t offset, std::uint32_t value);

// A text runs to its first zero byte or to the end of its field, whichever comes first.
std::string readText(const ConfigPage& page, PageField field);
// Stores at most width - 1 bytes (cut at the first zero of the value) and zero-fills the
// rest, so the stored text always ends inside its field.
void writeText(ConfigPage& page, PageField field, std::string_view text);
// The first field.width bytes of the text, zero-padded: a text as long as the field
// fills it without a terminator (the AutoLogin ID name and user name).
void writePaddedText(ConfigPage& page, PageField field, std::string_view text);

// True when every byte of the field is zero.
bool isZero(const ConfigPage& page, PageField field);
void clear(ConfigPage& page, PageField field);

template <std::size_t N> std::array<std::uint8_t, N> readBlock(const ConfigPage& page, std::size_t offset)
{
    std::array<std::uint8_t, N> out {};
    if (PageField { offset, N }.fits()) {
        std::copy_n(page.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
    }
    return out;
}

template <std::size_t N>
void writeBlock(ConfigPage& page, std::size_t offset, const std::array<std::uint8_t, N>& value)
{
    if (PageField { offset, N }.fits()) {
        std::copy_n(value.begin(), N, page.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

// Flags: 1 is on, anything else off.
inline bool readFlag(const ConfigPage& page, std::size_t offset)
{
    return readByte(page, offset) == 1;
}
inline void writeFlag(ConfigPage& page, std::size_t offset, bool on)
{
    writeByte(page, offset, on ? 1 : 0);
}

} // namespace fields

// Base of the typed views: a view is a window onto one page buffer that the caller
// owns (loaded with SDM_LoadPage, written back with SDM_SavePage). Views copy nothing.
class PageView {
public:
    explicit PageView(ConfigPage& page)
        : m_page(&page)
    {
    }
    ConfigPage& bytes() { return *m_page; }
    const ConfigPage& bytes() const { return *m_page; }

protected:
    ConfigPage& p() { return *m_page; }
    const ConfigPage& p() const { return *m_page; }

private:
    ConfigPage* m_page;
};

// A read-only view of a page the caller may not change: only the view's const members
// (its readers) are reachable, so a reader needs no copy of the 512 bytes.
//     const ReadView<HAP3> hap3(page);  hap3->failureCount();
// (Copying the view out of *hap3 would open the writers again: keep a reference.)
template <class View> class ReadView {
public:
    // The view only ever reads through this page: its writers are out of reach.
    explicit ReadView(const ConfigPage& page)
        : m_view(const_cast<ConfigPage&>(page))
    {
    }
    const View* operator->() const { return &m_view; }
    const View& operator*() const { return m_view; }

private:
    View m_view;
};

} // namespace kxra::drive
