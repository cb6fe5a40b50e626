// Known answers for our Rijndael: FIPS-197 appendix C, NIST SP 800-38A (ECB, CBC, CFB128) and
// Brian Gladman's published Rijndael values for every block and key length.

#include <gtest/gtest.h>

#include "drive/aes_context.h"
#include "test_hex.h"

namespace kxra::drive {
namespace {

using test::fromHex;
using test::toHex;

struct VectorCase {
    const char* name;
    std::uint8_t mode;
    std::size_t blockLength;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

std::ostream& operator<<(std::ostream& os, const VectorCase& c)
{
    return os << c.name;
}

constexpr const char* kNistPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr const char* kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
constexpr const char* kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kIv = "000102030405060708090a0b0c0d0e0f";

// Gladman's table: one plaintext prefix and one key prefix, cut to each length.
constexpr const char* kGladmanKey160 = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
constexpr const char* kGladmanPlain = "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8";

const VectorCase kVectors[] = {
    { "Fips197_C1_Aes128", AesModeEcb, 16, "000102030405060708090a0b0c0d0e0f", "",
        "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a" },
    { "Fips197_C2_Aes192", AesModeEcb, 16, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
        "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191" },
    { "Fips197_C3_Aes256", AesModeEcb, 16, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
        "", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089" },

    { "Sp80038a_Ecb_Aes128", AesModeEcb, 16, kKey128, "", kNistPlain,
        "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
        "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4" },
    { "Sp80038a_Ecb_Aes192", AesModeEcb, 16, kKey192, "", kNistPlain,
        "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
        "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e" },
    { "Sp80038a_Ecb_Aes256", AesModeEcb, 16, kKey256, "", kNistPlain,
        "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
        "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7" },
    { "Sp80038a_Cbc_Aes128", AesModeCbc, 16, kKey128, kIv, kNistPlain,
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7" },
    { "Sp80038a_Cbc_Aes192", AesModeCbc, 16, kKey192, kIv, kNistPlain,
        "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
        "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd" },
    { "Sp80038a_Cbc_Aes256", AesModeCbc, 16, kKey256, kIv, kNistPlain,
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b" },
    { "Sp80038a_Cfb128_Aes128", AesModeCfb, 16, kKey128, kIv, kNistPlain,
        "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6" },
    { "Sp80038a_Cfb128_Aes192", AesModeCfb, 16, kKey192, kIv, kNistPlain,
        "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
        "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff" },
    { "Sp80038a_Cfb128_Aes256", AesModeCfb, 16, kKey256, kIv, kNistPlain,
        "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
        "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471" },

    { "Gladman_Block128_Key128", AesModeEcb, 16, nullptr, "", nullptr, "3925841d02dc09fbdc118597196a0b32" },
    { "Gladman_Block128_Key192", AesModeEcb, 16, nullptr, "", nullptr, "f9fb29aefc384a250340d833b87ebc00" },
    { "Gladman_Block128_Key256", AesModeEcb, 16, nullptr, "", nullptr, "1a6e6c2c662e7da6501ffb62bc9e93f3" },
    { "Gladman_Block192_Key128", AesModeEcb, 24, nullptr, "", nullptr,
        "b24d275489e82bb8f7375e0d5fcdb1f481757c538b65148a" },
    { "Gladman_Block192_Key192", AesModeEcb, 24, nullptr, "", nullptr,
        "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf" },
    { "Gladman_Block192_Key256", AesModeEcb, 24, nullptr, "", nullptr,
        "0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c" },
    { "Gladman_Block256_Key128", AesModeEcb, 32, nullptr, "", nullptr,
        "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19" },
    { "Gladman_Block256_Key192", AesModeEcb, 32, nullptr, "", nullptr,
        "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2" },
    { "Gladman_Block256_Key256", AesModeEcb, 32, nullptr, "", nullptr,
        "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a" },
};

class AesKnownAnswer : public ::testing::TestWithParam<VectorCase> {
protected:
    // Gladman rows leave key and plaintext null: the key length follows from the name.
    static std::vector<std::uint8_t> keyOf(const VectorCase& c)
    {
        if (c.key != nullptr)
            return fromHex(c.key);
        const std::string name(c.name);
        const std::size_t keyBytes = name.ends_with("Key128") ? 16 : name.ends_with("Key192") ? 24 : 32;
        return fromHex(std::string_view(kGladmanKey160).substr(0, 2 * keyBytes));
    }
    static std::vector<std::uint8_t> plainOf(const VectorCase& c)
    {
        if (c.plain != nullptr)
            return fromHex(c.plain);
        return fromHex(std::string_view(kGladmanPlain).substr(0, 2 * c.blockLength));
    }
    static void prepare(AesContext& aes, const VectorCase& c)
    {
        aes.setKey(keyOf(c));
        aes.setMode(c.mode);
        aes.setBlockLength(c.blockLength);
        aes.setChainBlock(fromHex(c.iv));
        ASSERT_EQ(aes.MakeKey(), 0);
    }
};

TEST_P(AesKnownAnswer, EncryptsAndDecrypts)
{
    const VectorCase& c = GetParam();
    const std::vector<std::uint8_t> plain = plainOf(c);
    std::vector<std::uint8_t> out(plain.size(), 0xEE);

    AesContext encryptor;
    prepare(encryptor, c);
    ASSERT_EQ(encryptor.Encrypt(plain.size(), plain.data(), out.data()), 0);
    EXPECT_EQ(toHex(out), c.cipher);

    AesContext decryptor;
    prepare(decryptor, c);
    const std::vector<std::uint8_t> cipher = fromHex(c.cipher);
    ASSERT_EQ(decryptor.Decrypt(cipher.size(), cipher.data(), out.data()), 0);
    EXPECT_EQ(toHex(out), toHex(plain));
}

INSTANTIATE_TEST_SUITE_P(Published, AesKnownAnswer, ::testing::ValuesIn(kVectors),
    [](const auto& info) { return std::string(info.param.name); });

// The drive's use: block length equals key length unless told otherwise, so a 32-byte key
// alone gives Rijndael with 32-byte blocks (Gladman's 256/256 value).
TEST(AesContext, BlockLengthFollowsKeyLength)
{
    AesContext aes(fromHex(kGladmanKey160));
    ASSERT_EQ(aes.MakeKey(), 0);
    EXPECT_EQ(aes.blockLength(), 32u);
    const auto plain = fromHex(kGladmanPlain);
    std::vector<std::uint8_t> out(32);
    ASSERT_EQ(aes.Encrypt(32, plain.data(), out.data()), 0);
    EXPECT_EQ(toHex(out), "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a");
    // A single 16-byte block is not a whole block here.
    EXPECT_EQ(aes.Encrypt(16, plain.data(), out.data()), 1);
}

TEST(AesContext, ResultCodes)
{
    std::uint8_t in[80] = {};
    std::uint8_t out[80] = {};

    struct Case {
        const char* what;
        std::size_t keyLength;
        std::uint8_t mode;
        bool schedule;
        std::size_t length;
        bool nullIn;
        bool nullOut;
        int makeKey;
        int crypt;
    };
    const Case cases[] = {
        { "ok", 16, AesModeEcb, true, 32, false, false, 0, 0 },
        { "key length 15", 15, AesModeEcb, true, 30, false, false, 1, 2 },
        { "key length 0", 0, AesModeEcb, true, 0, false, false, 1, 1 },
        { "key length 33", 33, AesModeEcb, true, 66, false, false, 1, 2 },
        { "null in", 16, AesModeEcb, true, 16, true, false, 0, 1 },
        { "null out", 16, AesModeEcb, true, 16, false, true, 0, 1 },
        { "partial block", 16, AesModeEcb, true, 17, false, false, 0, 1 },
        { "length zero", 16, AesModeEcb, false, 0, false, false, -1, 0 },
        { "not scheduled", 16, AesModeEcb, false, 16, false, false, -1, 2 },
        { "mode 3", 16, 3, true, 16, false, false, 0, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool decrypt : { false, true }) {
            AesContext aes;
            std::vector<std::uint8_t> key(std::min<std::size_t>(c.keyLength, 32), 0x11);
            aes.setKey(key);
            aes.setKeyLength(c.keyLength);
            aes.setMode(c.mode);
            if (c.schedule) {
                EXPECT_EQ(aes.MakeKey(), c.makeKey);
            }
            const std::uint8_t* source = c.nullIn ? nullptr : in;
            std::uint8_t* target = c.nullOut ? nullptr : out;
            EXPECT_EQ(decrypt ? aes.Decrypt(c.length, source, target) : aes.Encrypt(c.length, source, target),
                c.crypt);
        }
    }
}

TEST(Rijndael, ErrorsCarryTheCipherTexts)
{
    Rijndael cipher;
    std::uint8_t block[16] = {};
    EXPECT_EQ(cipher.encrypt(block, block, 16, AesModeEcb), RijndaelError::NotInitialized);
    EXPECT_EQ(cipher.makeKey(nullptr, nullptr, 16, 16), RijndaelError::EmptyKey);
    EXPECT_EQ(cipher.makeKey(block, nullptr, 20, 16), RijndaelError::IncorrectKeyLength);
    EXPECT_EQ(cipher.makeKey(block, nullptr, 16, 8), RijndaelError::IncorrectBlockLength);
    ASSERT_EQ(cipher.makeKey(block, nullptr, 16, 16), RijndaelError::None);
    EXPECT_EQ(cipher.encrypt(block, block, 15, AesModeEcb), RijndaelError::DataNotMultipleOfBlockSize);

    EXPECT_EQ(rijndaelErrorText(RijndaelError::EmptyKey), "Empty key");
    EXPECT_EQ(rijndaelErrorText(RijndaelError::IncorrectKeyLength), "Incorrect key length");
    EXPECT_EQ(rijndaelErrorText(RijndaelError::IncorrectBlockLength), "Incorrect block length");
    EXPECT_EQ(rijndaelErrorText(RijndaelError::NotInitialized), "Object not Initialized");
    EXPECT_EQ(
        rijndaelErrorText(RijndaelError::DataNotMultipleOfBlockSize), "Data not multiple of Block Size");
}

} // namespace
} // namespace kxra::drive
