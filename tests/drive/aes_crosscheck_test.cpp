// Our Rijndael against Crypto++'s AES on random data: every key size, every mode, many lengths,
// in one call and split across calls (the chain block carries over), in place and not.

#include <gtest/gtest.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include <random>

#include "drive/aes_context.h"

namespace kxra::drive {
namespace {

std::vector<std::uint8_t> referenceCipher(std::uint8_t mode, const std::vector<std::uint8_t>& key,
    const std::vector<std::uint8_t>& iv, const std::vector<std::uint8_t>& data, bool encrypt)
{
    std::vector<std::uint8_t> out(data.size());
    auto run = [&](CryptoPP::CipherModeBase& cipher) {
        if (!data.empty())
            dynamic_cast<CryptoPP::StreamTransformation&>(cipher).ProcessData(
                out.data(), data.data(), data.size());
    };
    using CryptoPP::AES;
    if (mode == AesModeEcb) {
        if (encrypt) {
            CryptoPP::ECB_Mode<AES>::Encryption c(key.data(), key.size());
            run(c);
        } else {
            CryptoPP::ECB_Mode<AES>::Decryption c(key.data(), key.size());
            run(c);
        }
    } else if (mode == AesModeCbc) {
        if (encrypt) {
            CryptoPP::CBC_Mode<AES>::Encryption c(key.data(), key.size(), iv.data());
            run(c);
        } else {
            CryptoPP::CBC_Mode<AES>::Decryption c(key.data(), key.size(), iv.data());
            run(c);
        }
    } else {
        // Full-block feedback: CFB128.
        const auto params = CryptoPP::MakeParameters(
            CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv))(CryptoPP::Name::FeedbackSize(), 16);
        if (encrypt) {
            CryptoPP::CFB_Mode<AES>::Encryption c;
            c.SetKey(key.data(), key.size(), params);
            run(c);
        } else {
            CryptoPP::CFB_Mode<AES>::Decryption c;
            c.SetKey(key.data(), key.size(), params);
            run(c);
        }
    }
    return out;
}

TEST(AesAgainstCryptopp, RandomDataAllModesAndKeySizes)
{
    std::mt19937 random(20240517); // reproducible data; secrecy is not the point here
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<std::uint8_t>(random());
        return v;
    };
    for (const std::size_t keyLength : { 16u, 24u, 32u }) {
        for (const std::uint8_t mode : { AesModeEcb, AesModeCbc, AesModeCfb }) {
            for (const std::size_t blocks : { 1u, 2u, 3u, 7u, 16u, 65u }) {
                SCOPED_TRACE(testing::Message()
                    << "key " << keyLength << " mode " << int(mode) << " blocks " << blocks);
                const auto key = bytes(keyLength);
                const auto iv = bytes(16);
                const auto plain = bytes(16 * blocks);
                const auto expected = referenceCipher(mode, key, iv, plain, true);

                AesContext aes(key, mode);
                aes.setBlockLength(16);
                aes.setChainBlock(iv);
                ASSERT_EQ(aes.MakeKey(), 0);
                std::vector<std::uint8_t> cipher(plain.size());
                // First block alone, the rest in a second call: the chain carries over.
                const std::size_t first = 16;
                ASSERT_EQ(aes.Encrypt(first, plain.data(), cipher.data()), 0);
                ASSERT_EQ(aes.Encrypt(plain.size() - first, plain.data() + first, cipher.data() + first), 0);
                EXPECT_EQ(cipher, expected);

                // Decrypt in place.
                AesContext back(key, mode);
                back.setBlockLength(16);
                back.setChainBlock(iv);
                ASSERT_EQ(back.MakeKey(), 0);
                std::vector<std::uint8_t> buffer = expected;
                ASSERT_EQ(back.Decrypt(buffer.size(), buffer.data(), buffer.data()), 0);
                EXPECT_EQ(buffer, plain);
            }
        }
    }
}

// Crypto++ has no Rijndael with larger blocks: the 24- and 32-byte blocks must at least come
// back, in every mode, for every key size, and MakeKey must restart the chain.
TEST(AesRoundTrip, LargerBlocksAllModes)
{
    std::mt19937 random(7);
    for (const std::size_t blockLength : { 24u, 32u })
        for (const std::size_t keyLength : { 16u, 24u, 32u })
            for (const std::uint8_t mode : { AesModeEcb, AesModeCbc, AesModeCfb }) {
                SCOPED_TRACE(testing::Message()
                    << "block " << blockLength << " key " << keyLength << " mode " << int(mode));
                std::vector<std::uint8_t> key(keyLength), iv(blockLength), plain(blockLength * 5);
                for (auto* v : { &key, &iv, &plain })
                    for (auto& b : *v)
                        b = static_cast<std::uint8_t>(random());
                AesContext aes(key, mode);
                aes.setBlockLength(blockLength);
                aes.setChainBlock(iv);
                ASSERT_EQ(aes.MakeKey(), 0);
                std::vector<std::uint8_t> cipher(plain.size()), again(plain.size()), back(plain.size());
                ASSERT_EQ(aes.Encrypt(plain.size(), plain.data(), cipher.data()), 0);
                EXPECT_NE(cipher, plain);
                ASSERT_EQ(aes.MakeKey(), 0);
                ASSERT_EQ(aes.Encrypt(plain.size(), plain.data(), again.data()), 0);
                EXPECT_EQ(again, cipher);
                ASSERT_EQ(aes.MakeKey(), 0);
                ASSERT_EQ(aes.Decrypt(cipher.size(), cipher.data(), back.data()), 0);
                EXPECT_EQ(back, plain);
            }
}

} // namespace
} // namespace kxra::drive
