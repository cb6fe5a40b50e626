#include "drive/password_policy.h"

namespace kxra::drive {

namespace {

bool isLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The printable characters that are neither letters, digits nor the space.
bool isSymbol(std::uint8_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
        || (c >= 0x7B && c <= 0x7E);
}

} // namespace

int SDM_CheckPasswordPolicy(int minLength, int minLetters, int minDigits, int minSymbols,
    const std::uint8_t* password, std::size_t bufferLength, int* outFlag)
{
    if (outFlag != nullptr)
        *outFlag = 1;
    if (password == nullptr || outFlag == nullptr)
        return policy_result::BadArguments;
    if (minLength > 0 && bufferLength < static_cast<std::size_t>(minLength))
        return policy_result::BadArguments;

    std::size_t length = 0;
    while (length < bufferLength && password[length] != 0)
        ++length;
    int letters = 0;
    int digits = 0;
    int symbols = 0;
    for (std::size_t i = 0; i < bufferLength; ++i) {
        const std::uint8_t c = password[i];
        letters += isLetter(c) ? 1 : 0;
        digits += isDigit(c) ? 1 : 0;
        symbols += isSymbol(c) ? 1 : 0;
    }

    if (length < static_cast<std::size_t>(minLength > 0 ? minLength : 0))
        return policy_result::TooShort;
    if (letters < minLetters)
        return policy_result::TooFewLetters;
    if (digits < minDigits)
        return policy_result::TooFewDigits;
    if (symbols < minSymbols)
        return policy_result::TooFewSymbols;
    *outFlag = 0;
    return policy_result::Passes;
}

} // namespace kxra::drive
