#include "flows/key_math.h"

#include "drive/big_number.h"
#include "drive/rsa_key_maker.h"
#include "platform/secure_memory.h"

namespace kxra::flows {

int expModRev(
    const Number64& base, const Number64& exponent, const Number64& modulus, Number64& out, bool driveFound)
{
    return drive::EXP_MOD_REV(base, exponent, modulus, out, driveFound);
}

int makePasswordKey(Number64& modulus, Number64& exponent, bool driveFound)
{
    platform::WipedArray<64> privateExponent;
    return drive::MakeVerifyRSAKey(
        modulus.data(), exponent.data(), privateExponent.data(), 512, nullptr, driveFound);
}

int makeAutoLoginKey(Number64& modulus, Number64& publicExponent, Number64& privateExponent, bool driveFound)
{
    return drive::MakeVerifyRSAKey(
        modulus.data(), publicExponent.data(), privateExponent.data(), 512, nullptr, driveFound);
}

} // namespace kxra::flows
