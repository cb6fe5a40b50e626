#include "drive/hap_fields.h"

namespace kxra::drive::fields {

std::uint8_t readByte(const ConfigPage& page, std::size_t offset)
{
    return offset < page.size() ? page[offset] : 0;
}

void writeByte(ConfigPage& page, std::size_t offset, std::uint8_t value)
{
    if (offset < page.size()) {
        page[offset] = value;
    }
}

std::uint16_t readU16(const ConfigPage& page, std::size_t offset)
{
    if (!PageField { offset, 2 }.fits()) {
        return 0;
    }
    return static_cast<std::uint16_t>(page[offset] | (page[offset + 1] << 8));
}

void writeU16(ConfigPage& page, std::size_t offset, std::uint16_t value)
{
    if (!PageField { offset, 2 }.fits()) {
        return;
    }
    page[offset] = static_cast<std::uint8_t>(value & 0xFF);
    page[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t readU32(const ConfigPage& page, std::size_t offset)
{
    if (!PageField { offset, 4 }.fits()) {
        return 0;
    }
    return static_cast<std::uint32_t>(page[offset]) | (static_cast<std::uint32_t>(page[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(page[offset + 2]) << 16)
        | (static_cast<std::uint32_t>(page[offset + 3]) << 24);
}

void writeU32(ConfigPage& page, std::size_t offset, std::uint32_t value)
{
    if (!PageField { offset, 4 }.fits()) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        page[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

std::string readText(const ConfigPage& page, PageField field)
{
    if (!field.fits()) {
        return {};
    }
    const auto* begin = page.data() + field.offset;
    const auto* end = begin + field.width;
    const auto* zero = std::find(begin, end, std::uint8_t { 0 });
    return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(zero - begin));
}

void writeText(ConfigPage& page, PageField field, std::string_view text)
{
    if (!field.fits() || field.width == 0) {
        return;
    }
    text = text.substr(0, text.find('\0'));
    const std::size_t length = std::min(text.size(), field.width - 1);
    auto* out = page.data() + field.offset;
    std::fill_n(out, field.width, std::uint8_t { 0 });
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, out);
}

void writePaddedText(ConfigPage& page, PageField field, std::string_view text)
{
    if (!field.fits()) {
        return;
    }
    text = text.substr(0, text.find('\0'));
    const std::size_t length = std::min(text.size(), field.width);
    auto* out = page.data() + field.offset;
    std::fill_n(out, field.width, std::uint8_t { 0 });
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), length, out);
}

bool isZero(const ConfigPage& page, PageField field)
{
    if (!field.fits()) {
        return true;
    }
    const auto* begin = page.data() + field.offset;
    return std::all_of(begin, begin + field.width, [](std::uint8_t b) { return b == 0; });
}

void clear(ConfigPage& page, PageField field)
{
    if (field.fits()) {
        std::fill_n(page.data() + field.offset, field.width, std::uint8_t { 0 });
    }
}

} // namespace kxra::drive::fields
