#pragma once

// The block cipher that protects every secret sent to the drive: Rijndael with 16-, 24- or
// 32-byte keys and blocks (10, 12 or 14 rounds, by the larger of the two), in ECB, CBC or CFB.
// The drive's commands use it as AES-128 in ECB, one 16-byte block per command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/secure_memory.h"

namespace kxra::drive {

// The context's mode byte.
enum AesMode : std::uint8_t {
    AesModeEcb = 0,
    AesModeCbc = 1,
    AesModeCfb = 2,
};

// What the cipher itself can object to; AesContext turns each into a result code.
enum class RijndaelError {
    None,
    EmptyKey,
    IncorrectKeyLength,
    IncorrectBlockLength,
    NotInitialized,
    DataNotMultipleOfBlockSize,
};

// The cipher's own words for an error ("Empty key", ...), for diagnostics.
std::string_view rijndaelErrorText(RijndaelError error);

// The Rijndael cipher with its key schedule; no exceptions, errors come back as values.
class Rijndael {
public:
    static constexpr std::size_t kMaxBlock = 32;

    Rijndael() = default;
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;
    ~Rijndael() { clear(); }

    // Schedules the key; chain is the initial chain block (blockLength bytes, null = zeros).
    RijndaelError makeKey(
        const std::uint8_t* key, const std::uint8_t* chain, std::size_t keyLength, std::size_t blockLength);
    // Whole blocks only; mode is AesModeEcb, AesModeCbc or AesModeCfb. CBC and CFB carry the
    // chain block across calls. in and out may be the same buffer.
    RijndaelError encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint8_t mode);
    RijndaelError decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t length, std::uint8_t mode);
    // Raw single-block operations (no chaining); the caller has checked initialisation.
    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

    bool initialized() const { return m_initialized; }
    std::size_t blockLength() const { return m_blockLength; }
    int rounds() const { return m_rounds; }
    void clear();

private:
    static constexpr std::size_t kMaxRoundKeyBytes = (14 + 1) * kMaxBlock;

    bool m_initialized = false;
    std::size_t m_blockLength = 0;
    int m_columns = 0; // Nb: block length in 32-bit columns
    int m_rounds = 0;
    std::array<int, 4> m_shift {}; // ShiftRows offsets per row, by block length
    platform::WipedArray<kMaxRoundKeyBytes> m_roundKeys; // encryption round keys, column by column
    platform::WipedArray<kMaxBlock> m_chain;
    platform::WipedArray<kMaxBlock> m_initialChain;
};

// The context the drive operations build around the cipher: mode, key length, a 32-byte key
// buffer (first key-length bytes used), a 32-byte chain block (all zero unless set), the
// key-scheduled flag and the cipher. Block length equals key length, as the drive expects;
// setBlockLength() chooses another block length (AES-192/256 use 16-byte blocks).
class AesContext {
public:
    AesContext() = default;
    // A context for the given key (its length becomes the key length) and mode.
    explicit AesContext(std::span<const std::uint8_t> key, std::uint8_t mode = AesModeEcb);
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;
    ~AesContext() = default; // the key, chain block and round keys are wiped buffers

    void setMode(std::uint8_t mode) { m_mode = mode; }
    // Copies at most 32 bytes; the key length becomes key.size() (MakeKey refuses a bad one).
    void setKey(std::span<const std::uint8_t> key);
    void setKeyLength(std::size_t length) { m_keyLength = length; }
    // Copies at most 32 bytes into the chain block; the rest stays zero.
    void setChainBlock(std::span<const std::uint8_t> chain);
    // 0 (the default) means "equal to the key length".
    void setBlockLength(std::size_t length) { m_blockLength = length; }

    std::uint8_t mode() const { return m_mode; }
    std::size_t keyLength() const { return m_keyLength; }
    std::size_t blockLength() const { return m_blockLength == 0 ? m_keyLength : m_blockLength; }
    bool keyScheduled() const { return m_keyScheduled; }

    // 0 done; 1 key or block length not 16, 24 or 32. Sets the key-scheduled flag.
    [[nodiscard]] int MakeKey();
    // 1 in or out null, or length not a whole number of blocks; 0 at once for length 0;
    // 2 key not scheduled or mode not 0, 1, 2; 255 the cipher refused; 0 done.
    [[nodiscard]] int Encrypt(std::size_t length, const std::uint8_t* in, std::uint8_t* out);
    [[nodiscard]] int Decrypt(std::size_t length, const std::uint8_t* in, std::uint8_t* out);

    // The cipher's last objection (RijndaelError::None after a success).
    RijndaelError lastError() const { return m_lastError; }

private:
    [[nodiscard]] int checkCall(std::size_t length, const std::uint8_t* in, const std::uint8_t* out) const;

    std::uint8_t m_mode = AesModeEcb;
    std::size_t m_keyLength = 16;
    std::size_t m_blockLength = 0;
    platform::WipedArray<32> m_key;
    platform::WipedArray<32> m_chain;
    bool m_keyScheduled = false;
    RijndaelError m_lastError = RijndaelError::None;
    Rijndael m_cipher;
};

} // namespace kxra::drive
