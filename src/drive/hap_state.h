#pragma once

// HAP3 (counters, lock and pin-code data, options, expiry dates) and HAP4 (the
// password policy).

#include "drive/hap_fields.h"

namespace kxra::drive {

// The administrator's bytes of page 3 that a full format must carry over
// (bytes 24..31 and 99..103).
struct Hap3KeptBytes {
    std::array<std::uint8_t, 8> block24 {};
    std::array<std::uint8_t, 5> block99 {};
    bool operator==(const Hap3KeptBytes&) const = default;
};

class HAP3 : public PageView {
public:
    using PageView::PageView;

    // Byte 0: the number of wrong passwords allowed (0 = no limit).
    std::uint8_t failureLimit() const { return fields::readByte(p(), 0); }
    void setFailureLimit(std::uint8_t v) { fields::writeByte(p(), 0, v); }
    // Byte 1: wrong passwords so far.
    std::uint8_t failureCount() const { return fields::readByte(p(), 1); }
    void setFailureCount(std::uint8_t v) { fields::writeByte(p(), 1, v); }
    // Locked once the count has gone past a non-zero limit.
    bool isLocked() const { return failureLimit() != 0 && failureCount() > failureLimit(); }

    // 0 = pin-code unlock not available.
    std::uint32_t pinBase() const { return fields::readU32(p(), 2); }
    void setPinBase(std::uint32_t v) { fields::writeU32(p(), 2, v); }
    // Byte 6 mirrors the management area's write protection (1 protected). Read as the
    // raw byte: SDM_LockPublic compares it with the flag it is asked to set.
    std::uint8_t managementProtectMirror() const { return fields::readByte(p(), 6); }
    void setManagementProtectMirror(std::uint8_t v) { fields::writeByte(p(), 6, v); }
    // UserID-code of a pending pin-code unlock (0 = none).
    std::uint32_t pendingUserIdCode() const { return fields::readU32(p(), 7); }
    void setPendingUserIdCode(std::uint32_t v) { fields::writeU32(p(), 7, v); }
    std::uint8_t pinFailureCount() const { return fields::readByte(p(), 13); }
    void setPinFailureCount(std::uint8_t v) { fields::writeByte(p(), 13, v); }

    // Non-zero byte 15: the user format is disabled.
    bool userFormatDisabled() const { return fields::readByte(p(), 15) != 0; }
    void setUserFormatDisabled(bool v) { fields::writeFlag(p(), 15, v); }
    // Some dialogs test bytes 15, 16, 19 and 118 for exactly 1, others for non-zero: the
    // raw bytes are here for them.
    std::uint8_t userFormatDisabledByte() const { return fields::readByte(p(), 15); }
    std::uint8_t passwordChangeForbiddenByte() const { return fields::readByte(p(), 16); }
    std::uint8_t antivirusChoiceLockedByte() const { return fields::readByte(p(), 19); }
    std::uint8_t usageExpiredByte() const { return fields::readByte(p(), 118); }
    bool passwordChangeForbidden() const { return fields::readFlag(p(), 16); }
    void setPasswordChangeForbidden(bool v) { fields::writeFlag(p(), 16, v); }
    // The user's choice to switch the antivirus function off (the check state of the box).
    std::uint8_t antivirusOffChoice() const { return fields::readByte(p(), 18); }
    void setAntivirusOffChoice(std::uint8_t v) { fields::writeByte(p(), 18, v); }
    // Non-zero: the choice is locked (the box is enabled only while byte 19 is 0).
    bool antivirusChoiceLocked() const { return fields::readByte(p(), 19) != 0; }
    void setAntivirusChoiceLocked(bool v) { fields::writeFlag(p(), 19, v); }
    // Bit mask of operating systems on which the drive may not be used.
    std::uint32_t forbiddenOsMask() const { return fields::readU32(p(), 20); }
    void setForbiddenOsMask(std::uint32_t v) { fields::writeU32(p(), 20, v); }

    bool recoveryFileAllowed() const { return fields::readFlag(p(), 32); }
    void setRecoveryFileAllowed(bool v) { fields::writeFlag(p(), 32, v); }
    bool suppressUserDriveWindow() const { return fields::readFlag(p(), 33); }
    void setSuppressUserDriveWindow(bool v) { fields::writeFlag(p(), 33, v); }
    // Command line relative to a drive root, started after unlocking (empty = none).
    std::string autoStartProgram() const { return fields::readText(p(), kAutoStartProgram); }
    void setAutoStartProgram(std::string_view v) { fields::writeText(p(), kAutoStartProgram, v); }

    // Byte 107 as stored.
    std::uint8_t historySlotRaw() const { return fields::readByte(p(), 107); }
    // The history slot the next record overwrites, 0..3; a stored value out of that
    // range starts the history over at slot 0.
    std::uint8_t historySlot() const;
    void setHistorySlot(std::uint8_t v) { fields::writeByte(p(), 107, v); }
    // Moves to the following slot: 0, 1, 2, 3, 0 (an out-of-range value goes to 1,
    // since it was read as 0).
    void advanceHistorySlot();

    // Days a password stays valid (0 = no periodic change).
    std::int16_t passwordValidityDays() const { return static_cast<std::int16_t>(fields::readU16(p(), 108)); }
    void setPasswordValidityDays(std::int16_t v)
    {
        fields::writeU16(p(), 108, static_cast<std::uint16_t>(v));
    }
    // In force when HAP13::usageExpiryEnabled().
    PageTime usageExpiry() const { return fields::readU32(p(), 110); }
    void setUsageExpiry(PageTime v) { fields::writeU32(p(), 110, v); }
    PageTime lastPasswordChange() const { return fields::readU32(p(), 114); }
    void setLastPasswordChange(PageTime v) { fields::writeU32(p(), 114, v); }
    // Non-zero: the usage expiry date has passed.
    bool usageExpired() const { return fields::readByte(p(), 118) != 0; }
    void setUsageExpired(bool v) { fields::writeFlag(p(), 118, v); }
    bool formatAtFailureLimit() const { return fields::readFlag(p(), 119); }
    void setFormatAtFailureLimit(bool v) { fields::writeFlag(p(), 119, v); }
    bool wipeAtUsageExpiry() const { return fields::readFlag(p(), 120); }
    void setWipeAtUsageExpiry(bool v) { fields::writeFlag(p(), 120, v); }
    // 0 also marks a drive this tool has not set up yet.
    bool autoLoginAllowed() const { return fields::readFlag(p(), 121); }
    std::uint8_t autoLoginAllowedByte() const { return fields::readByte(p(), 121); }
    void setAutoLoginAllowed(bool v) { fields::writeFlag(p(), 121, v); }
    // 1: one listed file suffices; otherwise every listed file must exist.
    bool fileConditionAnyOne() const { return fields::readFlag(p(), 122); }
    void setFileConditionAnyOne(bool v) { fields::writeFlag(p(), 122, v); }

    Hap3KeptBytes keptBytes() const
    {
        return { fields::readBlock<8>(p(), 24), fields::readBlock<5>(p(), 99) };
    }
    void setKeptBytes(const Hap3KeptBytes& v)
    {
        fields::writeBlock(p(), 24, v.block24);
        fields::writeBlock(p(), 99, v.block99);
    }

    static constexpr PageField kAutoStartProgram { 34, 64 };
    static constexpr std::uint8_t kHistorySlots = 4;
};

class HAP4 : public PageView {
public:
    using PageView::PageView;
    // Byte 0 as stored (1..15 expected).
    std::uint8_t minLengthRaw() const { return fields::readByte(p(), 0); }
    // The minimum length in force: a stored 0 means 1.
    std::uint8_t minLength() const;
    void setMinLength(std::uint8_t v) { fields::writeByte(p(), 0, v); }
    // 0: letters are compared in upper case; any other value keeps their case.
    bool caseSensitive() const { return fields::readByte(p(), 2) != 0; }
    void setCaseSensitive(bool v) { fields::writeFlag(p(), 2, v); }
    std::uint8_t minDigits() const { return fields::readByte(p(), 3); }
    void setMinDigits(std::uint8_t v) { fields::writeByte(p(), 3, v); }
    std::uint8_t minSymbols() const { return fields::readByte(p(), 4); }
    void setMinSymbols(std::uint8_t v) { fields::writeByte(p(), 4, v); }
    std::uint8_t minLetters() const { return fields::readByte(p(), 5); }
    void setMinLetters(std::uint8_t v) { fields::writeByte(p(), 5, v); }
};

} // namespace kxra::drive
