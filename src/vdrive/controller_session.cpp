// The drive's side of the secure session, FF 80 .. FF 8B, strictly in order:
//   1 start (80)  2 drive key read (81)  3 host key (82)  4 challenge (83)
//   5 proof read (84)  6 drive challenge read (85)  7 answer (86)  8 key share (87)
//   9 drive key share read (88): the session key exists  10 purpose set (8B)
//   11 purpose read (8A).  89 closes at any time.
// A step out of order or a wrong answer is refused and ends the session.

#include "vdrive/bytes.h"
#include "vdrive/controller.h"
#include "vdrive/drive_crypto.h"

#include "platform/secure_memory.h"

#include <cryptopp/misc.h>

#include <algorithm>

namespace kxra::vdrive {

using platform::DataDirection;

namespace {

void endSession(SessionState& s)
{
    platform::secureWipe(&s.hostN, sizeof s.hostN);
    platform::secureWipe(&s.hostE, sizeof s.hostE);
    platform::secureWipe(&s.proof, sizeof s.proof);
    platform::secureWipe(&s.challenge, sizeof s.challenge);
    platform::secureWipe(&s.keyShare, sizeof s.keyShare);
    platform::secureWipe(&s.key, sizeof s.key);
    platform::secureWipe(&s.pendingCode, sizeof s.pendingCode);
    s = SessionState {};
}

Big bigFrom(std::span<const std::uint8_t> data, std::size_t at)
{
    Big b {};
    if (data.size() >= at + 64)
        std::copy(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + 64), b.begin());
    return b;
}

bool isZero(const Big& b)
{
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

} // namespace

CommandReply Controller::sessionCommand(const Call& c)
{
    SessionState& s = m_state.session;
    const std::uint8_t op = c.cdb[1];
    auto outOfOrder = [&]() {
        endSession(s);
        return refuse(sense::kSequenceError);
    };
    auto badData = [&]() {
        endSession(s);
        return refuse(sense::kInvalidFieldInData);
    };
    auto need = [&](int step) { return s.step == step; };
    Big n {}, modulus {};
    if (!hexToBig(m_state.rsaN, modulus))
        return refuse(sense::kInternalFailure);

    switch (op) {
    case 0x80: // start, byte 3 = 01h
        if (c.cdb[3] != 0x01 || !isNoDataPublic(c))
            return refuse(sense::kInvalidFieldInCdb);
        endSession(s);
        s.step = 1;
        return good();
    case 0x81: { // the drive's public key: n, e (64 bytes each, little-endian)
        if (c.direction != DataDirection::In || c.inLength < 128)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(1))
            return outOfOrder();
        Big e {};
        if (!hexToBig(m_state.rsaE, e))
            return refuse(sense::kInternalFailure);
        std::vector<std::uint8_t> d(modulus.begin(), modulus.end());
        d.insert(d.end(), e.begin(), e.end());
        s.step = 2;
        return good(std::move(d));
    }
    case 0x82: // the host's public key
        if (c.direction != DataDirection::Out || c.out.size() != 128)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(2))
            return outOfOrder();
        s.hostN = bigFrom(c.out, 0);
        s.hostE = bigFrom(c.out, 64);
        if (isZero(s.hostE) || (s.hostN[0] & 1) == 0 || !lessThan(s.hostE, s.hostN))
            return badData();
        s.step = 3;
        return good();
    case 0x83: { // the host's challenge M; the proof is M signed with the drive's key
        if (c.direction != DataDirection::Out || c.out.size() != 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(3))
            return outOfOrder();
        Big m = bigFrom(c.out, 0);
        if (!lessThan(m, modulus))
            return badData();
        if (!modExpHex(m, m_state.rsaD, m_state.rsaN, s.proof))
            return refuse(sense::kInternalFailure);
        s.step = 4;
        return good();
    }
    case 0x84: // the proof
        if (c.direction != DataDirection::In || c.inLength < 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(4))
            return outOfOrder();
        s.step = 5;
        return good(std::vector<std::uint8_t>(s.proof.begin(), s.proof.end()));
    case 0x85: { // the drive's challenge: a random value under the host's key
        if (c.direction != DataDirection::In || c.inLength < 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(5))
            return outOfOrder();
        randomBytes(s.challenge);
        if (!clampBelow(s.challenge, s.hostN))
            return badData();
        Big c1 {};
        if (!modExp(s.challenge, s.hostE, s.hostN, c1))
            return refuse(sense::kInternalFailure);
        s.step = 6;
        return good(std::vector<std::uint8_t>(c1.begin(), c1.end()));
    }
    case 0x86: { // the host's answer must be the drive's random value
        if (c.direction != DataDirection::Out || c.out.size() != 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(6))
            return outOfOrder();
        Big x = bigFrom(c.out, 0);
        if (!CryptoPP::VerifyBufsEqual(x.data(), s.challenge.data(), 64)) {
            endSession(s);
            return refuse(sense::kNotAuthorized);
        }
        s.step = 7;
        return good();
    }
    case 0x87: { // the host's key share R2 under the drive's key
        if (c.direction != DataDirection::Out || c.out.size() != 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(7))
            return outOfOrder();
        Big y = bigFrom(c.out, 0), r2 {};
        if (!lessThan(y, modulus))
            return badData();
        if (!modExpHex(y, m_state.rsaD, m_state.rsaN, r2))
            return refuse(sense::kInternalFailure);
        std::copy(r2.begin(), r2.begin() + 16, s.keyShare.begin());
        platform::secureWipe(r2.data(), r2.size());
        s.step = 8;
        return good();
    }
    case 0x88: { // the drive's key share z under the host's key; key = z XOR R2
        if (c.direction != DataDirection::In || c.inLength < 64)
            return refuse(sense::kInvalidFieldInCdb);
        if (!need(8))
            return outOfOrder();
        Big z {}, c2 {};
        randomBytes(z);
        if (!clampBelow(z, s.hostN) || !modExp(z, s.hostE, s.hostN, c2))
            return badData();
        for (int i = 0; i < 16; ++i)
            s.key[i] = static_cast<std::uint8_t>(z[i] ^ s.keyShare[i]);
        platform::secureWipe(z.data(), z.size());
        s.step = 9;
        return good(std::vector<std::uint8_t>(c2.begin(), c2.end()));
    }
    case 0x8B: // purpose: byte 3 value, byte 4 type
        if (!isNoDataPublic(c))
            return refuse(sense::kInvalidFieldInCdb);
        if (s.step < 9)
            return outOfOrder();
        s.purposeValue = c.cdb[3];
        s.purposeType = c.cdb[4];
        s.step = 10;
        return good();
    case 0x8A: { // purpose read back: byte 0 type, byte 1 value
        if (c.direction != DataDirection::In || c.inLength < 8)
            return refuse(sense::kInvalidFieldInCdb);
        if (s.step < 10)
            return outOfOrder();
        if (c.cdb[3] != s.purposeValue || c.cdb[4] != s.purposeType)
            return refuse(sense::kInvalidFieldInCdb);
        std::vector<std::uint8_t> d(8, 0);
        d[0] = static_cast<std::uint8_t>(s.purposeType);
        d[1] = static_cast<std::uint8_t>(s.purposeValue);
        s.step = 11;
        return good(std::move(d));
    }
    case 0x89: // close
        if (!isNoDataPublic(c))
            return refuse(sense::kInvalidFieldInCdb);
        endSession(s);
        return good();
    default:
        (void)n;
        return refuse(sense::kInvalidOpcode);
    }
}

bool Controller::sessionDecrypt(int purposeType, int purposeValue, std::span<const std::uint8_t> in,
    std::span<std::uint8_t> out, CommandReply& refusal)
{
    const SessionState& s = m_state.session;
    if (s.step < 10 || s.purposeType != purposeType || s.purposeValue != purposeValue) {
        refusal = refuse(sense::kSequenceError);
        return false;
    }
    if (!aesEcbDecrypt(s.key, in, out)) {
        refusal = refuse(sense::kInternalFailure);
        return false;
    }
    return true;
}

} // namespace kxra::vdrive
