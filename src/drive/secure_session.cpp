#include "drive/secure_session.h"

#include <algorithm>
#include <array>

#include <cryptopp/misc.h>

#include "drive/big_number.h"
#include "drive/rsa_key_maker.h"
#include "drive/secure_random.h"
#include "platform/log.h"
#include "platform/secure_memory.h"

namespace kxra::drive {

using platform::DataDirection;
using platform::WipedArray;
using Secret = WipedArray<kBigNumberSize>;

namespace {

using SessionCdb = std::array<std::uint8_t, 12>;

// FF, the opcode, the rest zero.
SessionCdb sessionCdb(std::uint8_t opcode)
{
    SessionCdb cdb {};
    cdb[0] = 0xFF;
    cdb[1] = opcode;
    return cdb;
}

// The exchange with one drive. Every secret is a wiped buffer member, so every way out of
// the handshake (a result, or an exception caught above) wipes them.
class Handshake {
public:
    Handshake(DriveContext& context, const app::DeviceRef& device)
        : m_context(context)
        , m_device(device)
    {
    }

    int run(std::uint8_t purposeType, std::uint8_t purposeValue, std::span<std::uint8_t, 16> keyOut)
    {
        const bool found = m_context.driveFound();

        // 1. A fresh host key for this session alone.
        if (MakeVerifyRSAKey(m_hostN.data(), m_hostE.data(), m_hostD.data(), 512,
                m_context.crypto.hostExponent.data(), found, m_context.crypto.selfTest())
            != MakeKeyOk)
            return SessionHostKeyFailed;

        // 2. The challenge M and the key share R2 (16 bytes at the even positions 0..30),
        // from the operating system's generator.
        if (!secureRandomBytes(m_challenge.bytes()))
            return SessionHostKeyFailed;
        std::array<std::uint8_t, 16> draws {};
        const bool drawn = secureRandomBytes(draws);
        for (std::size_t i = 0; i < draws.size(); ++i)
            m_share[2 * i] = draws[i];
        platform::secureWipe(draws.data(), draws.size());
        if (!drawn)
            return SessionHostKeyFailed;

        // 3. The host key must bring M back.
        if (int r = selfCheck(found); r != SessionOk)
            return r;

        // 4. The exchange.
        {
            SessionCdb cdb = sessionCdb(0x80);
            cdb[3] = 0x01;
            if (send(cdb, DataDirection::Out, {}) != 0)
                return SessionStartFailed;
        }

        std::array<std::uint8_t, 2 * kBigNumberSize> driveKey {};
        if (send(sessionCdb(0x81), DataDirection::In, driveKey) != 0)
            return SessionDriveKeyFailed;
        BigNumber driveN {}, driveE {};
        std::copy_n(driveKey.begin(), kBigNumberSize, driveN.begin());
        std::copy_n(driveKey.begin() + kBigNumberSize, kBigNumberSize, driveE.begin());
        if (!clampBelow(m_challenge.bytes(), driveN) || !clampBelow(m_share.bytes(), driveN))
            return SessionDriveKeyFailed;

        std::array<std::uint8_t, 2 * kBigNumberSize> hostKey {};
        std::copy(m_hostN.begin(), m_hostN.end(), hostKey.begin());
        std::copy(m_hostE.begin(), m_hostE.end(), hostKey.begin() + kBigNumberSize);
        if (send(sessionCdb(0x82), DataDirection::Out, hostKey) != 0)
            return SessionHostKeyRefused;

        if (send(sessionCdb(0x83), DataDirection::Out, m_challenge.bytes()) != 0)
            return SessionChallengeRefused;

        // The drive's proof: M under the drive's private key.
        BigNumber proof {};
        if (send(sessionCdb(0x84), DataDirection::In, proof) != 0)
            return SessionBadProof;
        if (EXP_MOD_REV(proof, driveE, driveN, m_work.bytes(), found) != ExpModOk
            || !CryptoPP::VerifyBufsEqual(m_work.data(), m_challenge.data(), kBigNumberSize))
            return SessionBadProof;

        // The drive's challenge, answered with the host's private key.
        BigNumber driveChallenge {};
        if (send(sessionCdb(0x85), DataDirection::In, driveChallenge) != 0)
            return SessionDriveChallengeFailed;
        if (EXP_MOD_REV(driveChallenge, m_hostD.bytes(), m_hostN, m_work.bytes(), found) != ExpModOk)
            return SessionAnswerFailed;
        if (send(sessionCdb(0x86), DataDirection::Out, m_work.bytes()) != 0)
            return SessionAnswerFailed;

        // The host's key share under the drive's key.
        BigNumber sealedShare {};
        if (EXP_MOD_REV(m_share.bytes(), driveE, driveN, sealedShare, found) != ExpModOk)
            return SessionKeyShareFailed;
        if (send(sessionCdb(0x87), DataDirection::Out, sealedShare) != 0)
            return SessionKeyShareFailed;

        // The drive's key share z under the host's key.
        BigNumber sealedDriveShare {};
        if (send(sessionCdb(0x88), DataDirection::In, sealedDriveShare) != 0)
            return SessionDriveKeyShareFailed;
        if (EXP_MOD_REV(sealedDriveShare, m_hostD.bytes(), m_hostN, m_driveShare.bytes(), found) != ExpModOk)
            return SessionDriveKeyShareFailed;

        // The purpose binds the key to one kind of command.
        if (purposeType >= 2 && purposeType <= 4) {
            SessionCdb cdb = sessionCdb(0x8B);
            cdb[3] = purposeValue;
            cdb[4] = purposeType;
            if (send(cdb, DataDirection::None, {}) != 0)
                return SessionPurposeRefused;
            cdb[1] = 0x8A;
            std::array<std::uint8_t, 8> echo {};
            if (send(cdb, DataDirection::In, echo) != 0 || echo[0] != purposeType)
                return SessionPurposeMismatch;
        }

        // 5. The key: z XOR R2 over the first 16 bytes.
        for (std::size_t i = 0; i < keyOut.size(); ++i)
            keyOut[i] = static_cast<std::uint8_t>(m_driveShare[i] ^ m_share[i]);
        return SessionOk;
    }

private:
    int selfCheck(bool found)
    {
        Secret copy;
        copy.bytes() = m_challenge.bytes();
        if (!clampBelow(copy.bytes(), m_hostN))
            return SessionDriveKeyFailed;
        BigNumber sealed {};
        if (EXP_MOD_REV(copy.bytes(), m_hostE, m_hostN, sealed, found) != ExpModOk)
            return SessionSelfCheckEncrypt;
        if (EXP_MOD_REV(sealed, m_hostD.bytes(), m_hostN, m_work.bytes(), found) != ExpModOk)
            return SessionSelfCheckDecrypt;
        if (!CryptoPP::VerifyBufsEqual(m_work.data(), copy.data(), kBigNumberSize))
            return SessionSelfCheckMismatch;
        return SessionOk;
    }

    int send(std::span<const std::uint8_t> cdb, DataDirection direction, std::span<std::uint8_t> data)
    {
        return m_context.commands.SendVendorCommand(m_device, cdb, direction, data, kSessionTimeoutS);
    }

    DriveContext& m_context;
    const app::DeviceRef& m_device;
    BigNumber m_hostN {};
    BigNumber m_hostE {};
    Secret m_hostD; // d_h
    Secret m_challenge; // M
    Secret m_share; // R2
    Secret m_driveShare; // z
    Secret m_work; // decrypted values: the checks' M, the answer x
};

} // namespace

int OpenSecureSession(DriveContext& context, const app::DeviceRef& device, std::uint8_t purposeType,
    std::uint8_t purposeValue, std::span<std::uint8_t, 16> keyOut)
{
    KXRA_LOG() << "** OpenSecureSession";
    std::fill(keyOut.begin(), keyOut.end(), std::uint8_t { 0 });
    if (!device.knownRoute() || device.DevPath[0] == 0)
        return SessionBadArgument;
    try {
        Handshake handshake(context, device);
        const int result = handshake.run(purposeType, purposeValue, keyOut);
        if (result != SessionOk)
            std::fill(keyOut.begin(), keyOut.end(), std::uint8_t { 0 });
        return result;
    } catch (...) {
        // Nothing below throws by contract; an allocation failure is the host key's check.
        platform::secureWipe(keyOut.data(), keyOut.size());
        KXRA_LOG() << "Verify Host random data exception";
        return SessionSelfCheckException;
    }
}

int CloseSecureSession(DriveContext& context, const app::DeviceRef& device)
{
    if (!device.knownRoute() || device.DevPath[0] == 0)
        return SessionBadArgument;
    context.clock.sleepMs(50);
    SessionCdb cdb = sessionCdb(0x89);
    const int r
        = context.commands.SendVendorCommand(device, cdb, DataDirection::None, {}, kSessionCloseTimeoutS);
    context.clock.sleepMs(100);
    return r == 0 ? SessionOk : SessionCloseFailed;
}

} // namespace kxra::drive
