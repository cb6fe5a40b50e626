#include "drive/password_policy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace kxra::drive;

TEST(SdmCheckPasswordPolicy, RulesInTheOrderLengthLettersDigitsSymbols)
{
    struct Case {
        const char* password;
        int minLength, minLetters, minDigits, minSymbols;
        int result;
    };
    const Case cases[] = {
        { "ab1!", 4, 2, 1, 1, 0 },
        { "ab1!", 4, 2, 1, 2, 4 }, // symbols
        { "ab1!", 4, 3, 1, 2, 5 }, // letters come before symbols
        { "ab1!", 4, 2, 2, 2, 3 }, // digits come before symbols
        { "ab1!", 5, 3, 2, 2, 2 }, // length comes first
        { "ab 1", 4, 2, 1, 1, 4 }, // the space is no symbol
        { "    ", 4, 0, 0, 0, 0 }, // but it counts for the length
        { "ab", 1, 0, 0, 0, 0 }, // zero bytes after the text count as nothing
        { "ab", 3, 0, 0, 0, 2 },
        { "~`[@:/", 6, 0, 0, 6, 0 }, // the edges of every symbol range
        { "AZaz09", 6, 4, 2, 0, 0 },
        { "", 0, 0, 0, 0, 0 },
        { "x", 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.password << "\" " << c.minLength << '/' << c.minLetters
                                          << '/' << c.minDigits << '/' << c.minSymbols);
        std::array<std::uint8_t, 16> buffer {};
        std::memcpy(buffer.data(), c.password, std::strlen(c.password));
        int out = -1;
        EXPECT_EQ(SDM_CheckPasswordPolicy(
                      c.minLength, c.minLetters, c.minDigits, c.minSymbols, buffer.data(), buffer.size(), &out),
            c.result);
        EXPECT_EQ(out, c.result == 0 ? 0 : 1);
    }
}

TEST(SdmCheckPasswordPolicy, BadArgumentsGiveMinusOne)
{
    std::array<std::uint8_t, 16> buffer {};
    buffer.fill('a');
    int out = -1;
    EXPECT_EQ(SDM_CheckPasswordPolicy(4, 0, 0, 0, nullptr, 16, &out), -1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(SDM_CheckPasswordPolicy(4, 0, 0, 0, buffer.data(), 16, nullptr), -1);
    EXPECT_EQ(SDM_CheckPasswordPolicy(8, 0, 0, 0, buffer.data(), 7, &out), -1) << "buffer shorter than the minimum";
    // A text without terminator is measured within the buffer only.
    EXPECT_EQ(SDM_CheckPasswordPolicy(16, 16, 0, 0, buffer.data(), 16, &out), 0);
}
