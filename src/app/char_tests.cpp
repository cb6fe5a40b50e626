#include "app/char_tests.h"

namespace kxra::app {

int IsPrintableAscii(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            return 0;
    }
    return 1;
}

int IsAllDigits(std::string_view text)
{
    if (text.empty())
        return 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
    }
    return 1;
}

int IsAllByte(const std::uint8_t* data, std::uint16_t length, std::uint8_t value)
{
    if (!data)
        return 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        if (data[i] != value)
            return 0;
    }
    return 1;
}

} // namespace kxra::app
