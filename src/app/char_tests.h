#pragma once

#include <cstdint>
#include <string_view>

namespace kxra::app {

// 1 when every byte is in 32..126 (an empty text passes), else 0.
int IsPrintableAscii(std::string_view text);
// 1 when the text is not empty and every character is a decimal digit, else 0.
int IsAllDigits(std::string_view text);
// 1 when the first length bytes all equal value, else 0; a null buffer gives 0.
int IsAllByte(const std::uint8_t* data, std::uint16_t length, std::uint8_t value);

} // namespace kxra::app
