#pragma once

// The crypto a host cannot avoid in one secured command, as the key handshake and the
// command's cipher require it: a fresh self-tested RSA-512 key pair (MakeVerifyRSAKey with
// the session's exponent and self-test text), the six powers of the handshake (the key's
// self-check encryption and decryption, the drive's proof checked with its public key, the
// answer with the host's private key, the host's key share sealed with the drive's key,
// the drive's share opened with the host's key), and AES-128: one key schedule and one
// 16-byte block.

#include <benchmark/benchmark.h>

#include "drive/aes_context.h"
#include "drive/big_number.h"
#include "drive/crypto_settings.h"
#include "drive/rsa_key_maker.h"
#include "drive/secure_random.h"
#include "platform/secure_memory.h"

namespace kxra::bench {

// A drive's public key to seal to.
struct DriveKey {
    drive::BigNumber n {}, e {};
    DriveKey()
    {
        platform::WipedArray<64> d;
        drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true);
    }
};

// One command's host crypto; false when the key pair could not be made.
inline bool secureCommandCrypto(const DriveKey& driveKey)
{
    static const drive::CryptoSettings settings = drive::defaultCryptoSettings();
    drive::BigNumber n {}, e {}, sealed {}, share {};
    platform::WipedArray<64> d, challenge, work;
    if (drive::MakeVerifyRSAKey(
            n.data(), e.data(), d.data(), 512, settings.hostExponent.data(), true, settings.selfTest())
        != drive::MakeKeyOk)
        return false;
    drive::secureRandomBytes(challenge.bytes());
    drive::clampBelow(challenge.bytes(), n);
    drive::EXP_MOD_REV(challenge.bytes(), e, n, sealed, true); // self-check
    drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true);
    drive::EXP_MOD_REV(sealed, driveKey.e, driveKey.n, work.bytes(), true); // the proof
    drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true); // the answer
    drive::EXP_MOD_REV(challenge.bytes(), driveKey.e, driveKey.n, share, true); // the key share
    drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true); // the drive's key share
    drive::AesContext aes(std::span<const std::uint8_t>(work.data(), 16), drive::AesModeEcb);
    std::uint8_t block[16] {};
    aes.MakeKey();
    aes.Encrypt(sizeof block, challenge.data(), block);
    benchmark::DoNotOptimize(block);
    return true;
}

} // namespace kxra::bench
