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

// Every byte of a session block the command does not name is zero: byte 3 of the
// start (01h), bytes 3 (value) and 4 (type) of the purpose commands.
bool reservedBytesZero(std::span<const std::uint8_t> cdb)
{
    const std::uint8_t op = cdb[1];
    const std::size_t named = op == 0x80 ? 4 : (op == 0x8A || op == 0x8B) ? 5 : 3;
    for (std::size_t i = 2; i < cdb.size(); ++i)
        if (cdb[i] != 0 && (i >= named || i < 3))
            return false;
    return true;
}

struct SessionCall {
    DriveState& drive;
    SessionState& s;
    std::span<const std::uint8_t> cdb;
    std::span<const std::uint8_t> out;
};

CommandReply outOfOrder(SessionState& s)
{
    endSession(s);
    return refuse(sense::kSequenceError);
}

CommandReply badData(SessionState& s)
{
    endSession(s);
    return refuse(sense::kInvalidFieldInData);
}

CommandReply start(SessionCall& c) // byte 3 = 01h
{
    if (c.cdb[3] != 0x01)
        return refuse(sense::kInvalidFieldInCdb);
    endSession(c.s);
    c.s.step = 1;
    return good();
}

CommandReply driveKey(SessionCall& c) // n, e: 64 bytes each, little-endian
{
    Big n {}, e {};
    if (!hexToBig(c.drive.rsaN, n) || !hexToBig(c.drive.rsaE, e))
        return refuse(sense::kInternalFailure);
    std::vector<std::uint8_t> d(n.begin(), n.end());
    d.insert(d.end(), e.begin(), e.end());
    c.s.step = 2;
    return good(std::move(d));
}

CommandReply hostKey(SessionCall& c)
{
    c.s.hostN = bigFrom(c.out, 0);
    c.s.hostE = bigFrom(c.out, 64);
    if (isZero(c.s.hostE) || (c.s.hostN[0] & 1) == 0 || !lessThan(c.s.hostE, c.s.hostN))
        return badData(c.s);
    c.s.step = 3;
    return good();
}

CommandReply hostChallenge(SessionCall& c) // M; the proof is M signed with the drive's key
{
    Big modulus {};
    if (!hexToBig(c.drive.rsaN, modulus))
        return refuse(sense::kInternalFailure);
    Big m = bigFrom(c.out, 0);
    if (!lessThan(m, modulus))
        return badData(c.s);
    if (!modExpHex(m, c.drive.rsaD, c.drive.rsaN, c.s.proof))
        return refuse(sense::kInternalFailure);
    c.s.step = 4;
    return good();
}

CommandReply proof(SessionCall& c)
{
    c.s.step = 5;
    return good(std::vector<std::uint8_t>(c.s.proof.begin(), c.s.proof.end()));
}

CommandReply driveChallenge(SessionCall& c) // a random value under the host's key
{
    randomBytes(c.s.challenge);
    if (!clampBelow(c.s.challenge, c.s.hostN))
        return badData(c.s);
    Big c1 {};
    if (!modExp(c.s.challenge, c.s.hostE, c.s.hostN, c1))
        return refuse(sense::kInternalFailure);
    c.s.step = 6;
    return good(std::vector<std::uint8_t>(c1.begin(), c1.end()));
}

CommandReply answer(SessionCall& c) // must be the drive's random value
{
    Big x = bigFrom(c.out, 0);
    if (!CryptoPP::VerifyBufsEqual(x.data(), c.s.challenge.data(), 64)) {
        endSession(c.s);
        return refuse(sense::kNotAuthorized);
    }
    c.s.step = 7;
    return good();
}

CommandReply hostKeyShare(SessionCall& c) // R2 under the drive's key
{
    Big modulus {};
    if (!hexToBig(c.drive.rsaN, modulus))
        return refuse(sense::kInternalFailure);
    Big y = bigFrom(c.out, 0), r2 {};
    if (!lessThan(y, modulus))
        return badData(c.s);
    if (!modExpHex(y, c.drive.rsaD, c.drive.rsaN, r2))
        return refuse(sense::kInternalFailure);
    std::copy(r2.begin(), r2.begin() + 16, c.s.keyShare.begin());
    platform::secureWipe(r2.data(), r2.size());
    c.s.step = 8;
    return good();
}

CommandReply driveKeyShare(SessionCall& c) // z under the host's key; key = z XOR R2
{
    Big z {}, c2 {};
    randomBytes(z);
    if (!clampBelow(z, c.s.hostN) || !modExp(z, c.s.hostE, c.s.hostN, c2))
        return badData(c.s);
    for (int i = 0; i < 16; ++i)
        c.s.key[i] = static_cast<std::uint8_t>(z[i] ^ c.s.keyShare[i]);
    platform::secureWipe(z.data(), z.size());
    c.s.step = 9;
    return good(std::vector<std::uint8_t>(c2.begin(), c2.end()));
}

CommandReply setPurpose(SessionCall& c) // byte 3 value, byte 4 type
{
    c.s.purposeValue = c.cdb[3];
    c.s.purposeType = c.cdb[4];
    c.s.step = 10;
    return good();
}

CommandReply readPurpose(SessionCall& c) // byte 0 type, byte 1 value
{
    if (c.cdb[3] != c.s.purposeValue || c.cdb[4] != c.s.purposeType)
        return refuse(sense::kInvalidFieldInCdb);
    std::vector<std::uint8_t> d(8, 0);
    d[0] = static_cast<std::uint8_t>(c.s.purposeType);
    d[1] = static_cast<std::uint8_t>(c.s.purposeValue);
    c.s.step = 11;
    return good(std::move(d));
}

CommandReply close(SessionCall& c)
{
    endSession(c.s);
    return good();
}

enum class Phase { None, In, Out };

struct SessionStep {
    std::uint8_t op;
    Phase phase;
    std::size_t length; // In: at least this room; Out: exactly these bytes
    int after; // the step the session must have reached; -1 any
    bool orLater; // or any later step
    CommandReply (*run)(SessionCall&);
};

const SessionStep kSteps[] = {
    { 0x80, Phase::None, 0, -1, false, start },
    { 0x81, Phase::In, 128, 1, false, driveKey },
    { 0x82, Phase::Out, 128, 2, false, hostKey },
    { 0x83, Phase::Out, 64, 3, false, hostChallenge },
    { 0x84, Phase::In, 64, 4, false, proof },
    { 0x85, Phase::In, 64, 5, false, driveChallenge },
    { 0x86, Phase::Out, 64, 6, false, answer },
    { 0x87, Phase::Out, 64, 7, false, hostKeyShare },
    { 0x88, Phase::In, 64, 8, false, driveKeyShare },
    { 0x8B, Phase::None, 0, 9, true, setPurpose },
    { 0x8A, Phase::In, 8, 10, true, readPurpose },
    { 0x89, Phase::None, 0, -1, false, close },
};

} // namespace

CommandReply Controller::sessionCommand(const Call& c)
{
    if (!reservedBytesZero(c.cdb))
        return refuse(sense::kInvalidFieldInCdb);
    Big modulus {};
    if (!hexToBig(m_state.rsaN, modulus))
        return refuse(sense::kInternalFailure);
    for (const SessionStep& step : kSteps) {
        if (step.op != c.cdb[1])
            continue;
        const bool phaseOk = step.phase == Phase::None ? isNoDataPublic(c)
            : step.phase == Phase::In ? c.direction == DataDirection::In && c.inLength >= step.length
                                      : c.direction == DataDirection::Out && c.out.size() == step.length;
        if (!phaseOk)
            return refuse(sense::kInvalidFieldInCdb);
        SessionState& s = m_state.session;
        if (step.after >= 0 && (step.orLater ? s.step < step.after : s.step != step.after))
            return outOfOrder(s);
        SessionCall call { m_state, s, c.cdb, c.out };
        return step.run(call);
    }
    return refuse(sense::kInvalidOpcode);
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
