#include "app/char_tests.h"

#include <gtest/gtest.h>

#include <string>

using namespace kxra::app;

TEST(CharTests, PrintableAsciiAndDigits)
{
    struct Case {
        std::string text;
        int printable;
        int digits;
    };
    const Case cases[] = {
        { "", 1, 0 }, { "0123456789", 1, 1 }, { " ~", 1, 0 }, { "12a", 1, 0 }, { "Pass word!", 1, 0 },
        { std::string("1\x7f", 2), 0, 0 }, { std::string("\x1f", 1), 0, 0 },
        { std::string("\xe3\x81\x82", 3), 0, 0 }, // a UTF-8 character
        { std::string("12\0"
                      "3",
              4),
            0, 0 },
        { "\xb2", 0, 0 }, // a superscript two in Latin-1 is no decimal digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPrintableAscii(c.text), c.printable) << c.text;
        EXPECT_EQ(IsAllDigits(c.text), c.digits) << c.text;
    }
}

TEST(CharTests, AllByteLooksOnlyAtTheGivenLength)
{
    const std::uint8_t bytes[] = { 0, 0, 0, 7 };
    EXPECT_EQ(IsAllByte(bytes, 3, 0), 1);
    EXPECT_EQ(IsAllByte(bytes, 4, 0), 0);
    EXPECT_EQ(IsAllByte(bytes + 3, 1, 7), 1);
    EXPECT_EQ(IsAllByte(bytes, 0, 9), 1);
    EXPECT_EQ(IsAllByte(nullptr, 4, 0), 0);
}
