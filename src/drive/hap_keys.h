#pragma once

// Pages of the password keys: HAP1 (the user's password key, verifier, first-use state,
// hint), HAP2 (the administrator's public key, the password record, the ID-Name),
// HAP5 (the administrator's initial copy, restored by the user format) and HAP14
// (the password history).

#include "drive/hap_fields.h"

namespace kxra::drive {

// Page 1 byte 192.
namespace first_use {
inline constexpr std::uint8_t Normal = 0;
inline constexpr std::uint8_t MustChange = 1; // change the password at first use
inline constexpr std::uint8_t MustRegister = 2; // prepared without a password
} // namespace first_use

class HAP1 : public PageView {
public:
    using PageView::PageView;
    BigNumberBytes publicExponent() const { return fields::readBlock<64>(p(), 0); }
    void setPublicExponent(const BigNumberBytes& v) { fields::writeBlock(p(), 0, v); }
    BigNumberBytes modulus() const { return fields::readBlock<64>(p(), 64); }
    void setModulus(const BigNumberBytes& v) { fields::writeBlock(p(), 64, v); }
    // Exponent and modulus together (bytes 0..127).
    KeyBytes passwordKey() const { return fields::readBlock<128>(p(), 0); }
    void setPasswordKey(const KeyBytes& v) { fields::writeBlock(p(), 0, v); }
    // A key of all zeros means no password is registered.
    bool hasPassword() const { return !fields::isZero(p(), { 0, 128 }); }
    BigNumberBytes verifier() const { return fields::readBlock<64>(p(), 128); }
    void setVerifier(const BigNumberBytes& v) { fields::writeBlock(p(), 128, v); }
    // Raw byte; see first_use for the values the drive uses.
    std::uint8_t firstUseState() const { return fields::readByte(p(), 192); }
    void setFirstUseState(std::uint8_t v) { fields::writeByte(p(), 192, v); }
    std::string hint() const { return fields::readText(p(), kHint); }
    void setHint(std::string_view v) { fields::writeText(p(), kHint, v); }
    // The whole field as stored, zeros and all (the user format copies it as it is).
    std::array<std::uint8_t, 64> hintBytes() const { return fields::readBlock<64>(p(), kHint.offset); }
    void setHintBytes(const std::array<std::uint8_t, 64>& v) { fields::writeBlock(p(), kHint.offset, v); }

    static constexpr PageField kHint { 193, 64 };
};

class HAP2 : public PageView {
public:
    using PageView::PageView;
    BigNumberBytes adminExponent() const { return fields::readBlock<64>(p(), 0); }
    void setAdminExponent(const BigNumberBytes& v) { fields::writeBlock(p(), 0, v); }
    BigNumberBytes adminModulus() const { return fields::readBlock<64>(p(), 64); }
    void setAdminModulus(const BigNumberBytes& v) { fields::writeBlock(p(), 64, v); }
    // Bytes 0..127: the administrator's key, which is also the drive's identity.
    KeyBytes identity() const { return fields::readBlock<128>(p(), 0); }
    void setIdentity(const KeyBytes& v) { fields::writeBlock(p(), 0, v); }
    // No administrator key: the drive is a user-mode drive.
    bool hasAdminKey() const { return !fields::isZero(p(), { 0, 128 }); }
    // Used when page 13 does not hold the record (HAP13::passwordRecordInPage13()).
    BigNumberBytes passwordRecord() const { return fields::readBlock<64>(p(), 128); }
    void setPasswordRecord(const BigNumberBytes& v) { fields::writeBlock(p(), 128, v); }
    std::string idName() const { return fields::readText(p(), kIdName); }
    void setIdName(std::string_view v) { fields::writeText(p(), kIdName, v); }
    // The whole field as stored, zeros and all.
    std::array<std::uint8_t, 64> idNameBytes() const { return fields::readBlock<64>(p(), kIdName.offset); }

    static constexpr PageField kIdName { 192, 64 };
};

class HAP5 : public PageView {
public:
    using PageView::PageView;
    KeyBytes initialPasswordKey() const { return fields::readBlock<128>(p(), 0); }
    void setInitialPasswordKey(const KeyBytes& v) { fields::writeBlock(p(), 0, v); }
    // The two halves of the initial key: the exponent and the modulus.
    BigNumberBytes initialExponent() const { return fields::readBlock<64>(p(), 0); }
    BigNumberBytes initialModulus() const { return fields::readBlock<64>(p(), 64); }
    BigNumberBytes initialVerifier() const { return fields::readBlock<64>(p(), 128); }
    void setInitialVerifier(const BigNumberBytes& v) { fields::writeBlock(p(), 128, v); }
    std::uint8_t initialFirstUseState() const { return fields::readByte(p(), 192); }
    void setInitialFirstUseState(std::uint8_t v) { fields::writeByte(p(), 192, v); }
    BigNumberBytes initialPasswordRecord() const { return fields::readBlock<64>(p(), 193); }
    void setInitialPasswordRecord(const BigNumberBytes& v) { fields::writeBlock(p(), 193, v); }
    // Non-zero: the drive uses no hint.
    bool hintHidden() const { return fields::readByte(p(), 257) != 0; }
    void setHintHidden(bool v) { fields::writeFlag(p(), 257, v); }
    std::string initialHint() const { return fields::readText(p(), kInitialHint); }
    void setInitialHint(std::string_view v) { fields::writeText(p(), kInitialHint, v); }
    std::array<std::uint8_t, 64> initialHintBytes() const
    {
        return fields::readBlock<64>(p(), kInitialHint.offset);
    }
    void setInitialHintBytes(const std::array<std::uint8_t, 64>& v)
    {
        fields::writeBlock(p(), kInitialHint.offset, v);
    }

    static constexpr PageField kInitialHint { 258, 64 };
};

// Four earlier password records at bytes 256..511; HAP3::historySlot() says which one
// the next record overwrites.
class HAP14 : public PageView {
public:
    using PageView::PageView;
    static constexpr std::size_t kSlots = 4;
    // An out-of-range slot reads as all zeros.
    BigNumberBytes record(std::size_t slot) const;
    // False (and nothing written) for an out-of-range slot.
    [[nodiscard]] bool setRecord(std::size_t slot, const BigNumberBytes& v);
    // True when any of the four slots holds exactly this record.
    bool contains(const BigNumberBytes& record) const;
};

} // namespace kxra::drive
