#pragma once

// The value of one hexadecimal digit of text read from outside (settings, device
// strings): 0..15, or -1 for any other character, so a caller can refuse the text.

namespace kxra::platform {

constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace kxra::platform
