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
    bool made = false;
    DriveKey()
    {
        platform::WipedArray<64> d;
        made = drive::MakeVerifyRSAKey(n.data(), e.data(), d.data(), 512, nullptr, true) == drive::MakeKeyOk;
    }
};

// One command's host crypto; false when a key pair could not be made or a step failed.
inline bool secureCommandCrypto(const DriveKey& driveKey)
{
    if (!driveKey.made)
        return false;
    static const drive::CryptoSettings settings = drive::defaultCryptoSettings();
    drive::BigNumber n {}, e {}, sealed {}, share {};
    platform::WipedArray<64> d, challenge, work;
    if (drive::MakeVerifyRSAKey(
            n.data(), e.data(), d.data(), 512, settings.hostExponent.data(), true, settings.selfTest())
        != drive::MakeKeyOk)
        return false;
    if (!drive::secureRandomBytes(challenge.bytes()) || !drive::clampBelow(challenge.bytes(), n))
        return false;
    const bool powered = drive::EXP_MOD_REV(challenge.bytes(), e, n, sealed, true) == 0 // self-check
        && drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true) == 0
        && drive::EXP_MOD_REV(sealed, driveKey.e, driveKey.n, work.bytes(), true) == 0 // the proof
        && drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true) == 0 // the answer
        && drive::EXP_MOD_REV(challenge.bytes(), driveKey.e, driveKey.n, share, true) == 0 // the key share
        && drive::EXP_MOD_REV(sealed, d.bytes(), n, work.bytes(), true) == 0; // the drive's key share
    if (!powered)
        return false;
    drive::AesContext aes(std::span<const std::uint8_t>(work.data(), 16), drive::AesModeEcb);
    std::uint8_t block[16] {};
    if (aes.MakeKey() != 0 || aes.Encrypt(sizeof block, challenge.data(), block) != 0)
        return false;
    benchmark::DoNotOptimize(block);
    return true;
}

} // namespace kxra::bench
