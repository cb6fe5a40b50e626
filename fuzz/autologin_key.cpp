// The "key" text of an AutoLogin entry, as anyone who can write the user's settings
// may leave it: only exactly 128 hexadecimal digits make a key, the parse never reads
// past the text, and a key read back is written out as the same digits (lower case).

#include "flows/autologin/autologin_entries.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto key = kxra::flows::parseAutoLoginKey(text);
    if (!key)
        return 0;
    if (size != 128)
        std::abort();
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kxra::flows::autoLoginKeyText(*key) != lower)
        std::abort();
    return 0;
}
