#include "drive/aes_context.h"

#include <algorithm>
#include <cstring>

namespace kxra::drive {

namespace {

constexpr std::uint8_t xtime(std::uint8_t x)
{
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1)
            product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int shift)
{
    return static_cast<std::uint8_t>((x << shift) | (x >> (8 - shift)));
}

// The S-box: the multiplicative inverse in GF(2^8) followed by the affine map. p walks the
// powers of 3 and q the powers of 3's inverse, so q is always p's inverse.
constexpr std::array<std::uint8_t, 256> makeSbox()
{
    std::array<std::uint8_t, 256> box {};
    std::uint8_t p = 1;
    std::uint8_t q = 1;
    do {
        p = static_cast<std::uint8_t>(p ^ xtime(p));
        q = static_cast<std::uint8_t>(q ^ (q << 1));
        q = static_cast<std::uint8_t>(q ^ (q << 2));
        q = static_cast<std::uint8_t>(q ^ (q << 4));
        if (q & 0x80)
            q ^= 0x09;
        const std::uint8_t affine
            = static_cast<std::uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4));
        box[p] = static_cast<std::uint8_t>(affine ^ 0x63);
    } while (p != 1);
    box[0] = 0x63;
    return box;
}

constexpr std::array<std::uint8_t, 256> makeInverse(const std::array<std::uint8_t, 256>& box)
{
    std::array<std::uint8_t, 256> inverse {};
    for (int i = 0; i < 256; ++i)
        inverse[box[i]] = static_cast<std::uint8_t>(i);
    return inverse;
}

constexpr std::array<std::uint8_t, 256> makeMulTable(std::uint8_t factor)
{
    std::array<std::uint8_t, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = gmul(static_cast<std::uint8_t>(i), factor);
    return table;
}

constexpr auto kSbox = makeSbox();
constexpr auto kInvSbox = makeInverse(kSbox);
constexpr auto kMul2 = makeMulTable(2);
constexpr auto kMul3 = makeMulTable(3);
constexpr auto kMul9 = makeMulTable(9);
constexpr auto kMul11 = makeMulTable(11);
constexpr auto kMul13 = makeMulTable(13);
constexpr auto kMul14 = makeMulTable(14);

static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7C && kSbox[0x53] == 0xED && kSbox[0xFF] == 0x16);

bool supportedLength(std::size_t length)
{
    return length == 16 || length == 24 || length == 32;
}

void xorInto(std::uint8_t* target, const std::uint8_t* source, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        target[i] ^= source[i];
}

} // namespace

std::string_view rijndaelErrorText(RijndaelError error)
{
    switch (error) {
    case RijndaelError::None:
        return "";
    case RijndaelError::EmptyKey:
        return "Empty key";
    case RijndaelError::IncorrectKeyLength:
        return "Incorrect key length";
    case RijndaelError::IncorrectBlockLength:
        return "Incorrect block length";
    case RijndaelError::NotInitialized:
        return "Object not Initialized";
    case RijndaelError::DataNotMultipleOfBlockSize:
        return "Data not multiple of Block Size";
    }
    return "";
}

void Rijndael::clear()
{
    m_roundKeys.clear();
    m_chain.clear();
    m_initialChain.clear();
    m_initialized = false;
}

RijndaelError Rijndael::makeKey(
    const std::uint8_t* key, const std::uint8_t* chain, std::size_t keyLength, std::size_t blockLength)
{
    clear();
    if (key == nullptr)
        return RijndaelError::EmptyKey;
    if (!supportedLength(keyLength))
        return RijndaelError::IncorrectKeyLength;
    if (!supportedLength(blockLength))
        return RijndaelError::IncorrectBlockLength;

    const int keyWords = static_cast<int>(keyLength / 4); // Nk
    m_blockLength = blockLength;
    m_columns = static_cast<int>(blockLength / 4);
    m_rounds = std::max(keyWords, m_columns) + 6;
    // Row 1 always moves by one; rows 2 and 3 move further in the 256-bit block.
    m_shift = m_columns == 8 ? std::array<int, 4> { 0, 1, 3, 4 } : std::array<int, 4> { 0, 1, 2, 3 };

    // Key expansion, word by word: a word is four consecutive bytes of m_roundKeys.
    const int totalWords = m_columns * (m_rounds + 1);
    std::uint8_t* words = m_roundKeys.data();
    std::memcpy(words, key, keyLength);
    std::uint8_t rcon = 1;
    for (int i = keyWords; i < totalWords; ++i) {
        std::uint8_t temp[4];
        std::memcpy(temp, words + 4 * (i - 1), 4);
        if (i % keyWords == 0) {
            const std::uint8_t first = temp[0];
            temp[0] = static_cast<std::uint8_t>(kSbox[temp[1]] ^ rcon);
            temp[1] = kSbox[temp[2]];
            temp[2] = kSbox[temp[3]];
            temp[3] = kSbox[first];
            rcon = xtime(rcon);
        } else if (keyWords > 6 && i % keyWords == 4) {
            for (auto& byte : temp)
                byte = kSbox[byte];
        }
        for (int j = 0; j < 4; ++j)
            words[4 * i + j] = static_cast<std::uint8_t>(words[4 * (i - keyWords) + j] ^ temp[j]);
        platform::secureWipe(temp, sizeof temp);
    }

    if (chain != nullptr)
        std::memcpy(m_initialChain.data(), chain, blockLength);
    std::memcpy(m_chain.data(), m_initialChain.data(), kMaxBlock);
    m_initialized = true;
    return RijndaelError::None;
}

void Rijndael::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    const std::size_t n = m_blockLength;
    const int nb = m_columns;
    std::uint8_t state[kMaxBlock];
    std::uint8_t shifted[kMaxBlock];
    const std::uint8_t* roundKey = m_roundKeys.data();

    for (std::size_t i = 0; i < n; ++i)
        state[i] = static_cast<std::uint8_t>(in[i] ^ roundKey[i]);
    for (int round = 1; round <= m_rounds; ++round) {
        // SubBytes and ShiftRows together: byte (row, col) comes from column col + shift.
        for (int col = 0; col < nb; ++col)
            for (int row = 0; row < 4; ++row)
                shifted[4 * col + row] = kSbox[state[4 * ((col + m_shift[row]) % nb) + row]];
        if (round != m_rounds) {
            for (int col = 0; col < nb; ++col) {
                const std::uint8_t* a = shifted + 4 * col;
                std::uint8_t* b = state + 4 * col;
                b[0] = static_cast<std::uint8_t>(kMul2[a[0]] ^ kMul3[a[1]] ^ a[2] ^ a[3]);
                b[1] = static_cast<std::uint8_t>(a[0] ^ kMul2[a[1]] ^ kMul3[a[2]] ^ a[3]);
                b[2] = static_cast<std::uint8_t>(a[0] ^ a[1] ^ kMul2[a[2]] ^ kMul3[a[3]]);
                b[3] = static_cast<std::uint8_t>(kMul3[a[0]] ^ a[1] ^ a[2] ^ kMul2[a[3]]);
            }
        } else {
            std::memcpy(state, shifted, n);
        }
        xorInto(state, roundKey + static_cast<std::size_t>(round) * n, n);
    }
    std::memcpy(out, state, n);
    platform::secureWipe(state, sizeof state);
    platform::secureWipe(shifted, sizeof shifted);
}

void Rijndael::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    const std::size_t n = m_blockLength;
    const int nb = m_columns;
    std::uint8_t state[kMaxBlock];
    std::uint8_t mixed[kMaxBlock];
    const std::uint8_t* roundKey = m_roundKeys.data();

    for (std::size_t i = 0; i < n; ++i)
        state[i] = static_cast<std::uint8_t>(in[i] ^ roundKey[static_cast<std::size_t>(m_rounds) * n + i]);
    for (int round = m_rounds - 1; round >= 0; --round) {
        // InvShiftRows and InvSubBytes: byte (row, col + shift) goes back to (row, col).
        for (int col = 0; col < nb; ++col)
            for (int row = 0; row < 4; ++row)
                mixed[4 * ((col + m_shift[row]) % nb) + row] = kInvSbox[state[4 * col + row]];
        xorInto(mixed, roundKey + static_cast<std::size_t>(round) * n, n);
        if (round != 0) {
            for (int col = 0; col < nb; ++col) {
                const std::uint8_t* a = mixed + 4 * col;
                std::uint8_t* b = state + 4 * col;
                b[0] = static_cast<std::uint8_t>(kMul14[a[0]] ^ kMul11[a[1]] ^ kMul13[a[2]] ^ kMul9[a[3]]);
                b[1] = static_cast<std::uint8_t>(kMul9[a[0]] ^ kMul14[a[1]] ^ kMul11[a[2]] ^ kMul13[a[3]]);
                b[2] = static_cast<std::uint8_t>(kMul13[a[0]] ^ kMul9[a[1]] ^ kMul14[a[2]] ^ kMul11[a[3]]);
                b[3] = static_cast<std::uint8_t>(kMul11[a[0]] ^ kMul13[a[1]] ^ kMul9[a[2]] ^ kMul14[a[3]]);
            }
        } else {
            std::memcpy(state, mixed, n);
        }
    }
    std::memcpy(out, state, n);
    platform::secureWipe(state, sizeof state);
    platform::secureWipe(mixed, sizeof mixed);
}

RijndaelError Rijndael::encrypt(
    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint8_t mode)
{
    if (!m_initialized)
        return RijndaelError::NotInitialized;
    const std::size_t n = m_blockLength;
    if (length % n != 0)
        return RijndaelError::DataNotMultipleOfBlockSize;
    std::uint8_t* chain = m_chain.data();
    for (std::size_t offset = 0; offset < length; offset += n) {
        switch (mode) {
        case AesModeEcb:
            encryptBlock(in + offset, out + offset);
            break;
        case AesModeCbc:
            xorInto(chain, in + offset, n);
            encryptBlock(chain, chain);
            std::memcpy(out + offset, chain, n);
            break;
        case AesModeCfb: {
            // Full-block feedback: the ciphertext block is the next chain block.
            encryptBlock(chain, chain);
            xorInto(chain, in + offset, n);
            std::memcpy(out + offset, chain, n);
            break;
        }
        default:
            return RijndaelError::NotInitialized;
        }
    }
    return RijndaelError::None;
}

RijndaelError Rijndael::decrypt(
    const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint8_t mode)
{
    if (!m_initialized)
        return RijndaelError::NotInitialized;
    const std::size_t n = m_blockLength;
    if (length % n != 0)
        return RijndaelError::DataNotMultipleOfBlockSize;
    std::uint8_t* chain = m_chain.data();
    std::uint8_t cipherBlock[kMaxBlock];
    std::uint8_t work[kMaxBlock];
    for (std::size_t offset = 0; offset < length; offset += n) {
        // Keep the ciphertext block: out may be the same buffer as in.
        std::memcpy(cipherBlock, in + offset, n);
        switch (mode) {
        case AesModeEcb:
            decryptBlock(cipherBlock, out + offset);
            break;
        case AesModeCbc:
            decryptBlock(cipherBlock, work);
            xorInto(work, chain, n);
            std::memcpy(out + offset, work, n);
            std::memcpy(chain, cipherBlock, n);
            break;
        case AesModeCfb:
            encryptBlock(chain, work);
            xorInto(work, cipherBlock, n);
            std::memcpy(out + offset, work, n);
            std::memcpy(chain, cipherBlock, n);
            break;
        default:
            return RijndaelError::NotInitialized;
        }
    }
    platform::secureWipe(work, sizeof work);
    platform::secureWipe(cipherBlock, sizeof cipherBlock);
    return RijndaelError::None;
}

AesContext::AesContext(std::span<const std::uint8_t> key, std::uint8_t mode)
    : m_mode(mode)
{
    setKey(key);
}

void AesContext::setKey(std::span<const std::uint8_t> key)
{
    m_key.clear();
    const std::size_t copied = std::min(key.size(), m_key.size());
    if (copied > 0)
        std::memcpy(m_key.data(), key.data(), copied);
    m_keyLength = key.size();
    m_keyScheduled = false;
}

void AesContext::setChainBlock(std::span<const std::uint8_t> chain)
{
    m_chain.clear();
    const std::size_t copied = std::min(chain.size(), m_chain.size());
    if (copied > 0)
        std::memcpy(m_chain.data(), chain.data(), copied);
    m_keyScheduled = false;
}

int AesContext::MakeKey()
{
    m_keyScheduled = false;
    if (!supportedLength(m_keyLength) || !supportedLength(blockLength()))
        return 1;
    m_lastError = m_cipher.makeKey(m_key.data(), m_chain.data(), m_keyLength, blockLength());
    if (m_lastError != RijndaelError::None)
        return 1;
    m_keyScheduled = true;
    return 0;
}

int AesContext::checkCall(std::size_t length, const std::uint8_t* in, const std::uint8_t* out) const
{
    const std::size_t block = blockLength();
    if (in == nullptr || out == nullptr || block == 0 || length % block != 0)
        return 1;
    if (length == 0)
        return 0;
    if (!m_keyScheduled || m_mode > AesModeCfb)
        return 2;
    return -1;
}

int AesContext::Encrypt(std::size_t length, const std::uint8_t* in, std::uint8_t* out)
{
    if (const int early = checkCall(length, in, out); early >= 0)
        return early;
    m_lastError = m_cipher.encrypt(in, out, length, m_mode);
    return m_lastError == RijndaelError::None ? 0 : 255;
}

int AesContext::Decrypt(std::size_t length, const std::uint8_t* in, std::uint8_t* out)
{
    if (const int early = checkCall(length, in, out); early >= 0)
        return early;
    m_lastError = m_cipher.decrypt(in, out, length, m_mode);
    return m_lastError == RijndaelError::None ? 0 : 255;
}

} // namespace kxra::drive
