#pragma once

// HAP12 (AutoLogin registrations 1 and 2) and HAP13 (registration 3, the minimum tool
// version, the AutoLogin ID name, the other place of the password record and the
// switches of the file-presence conditions and the usage expiry date).

#include "drive/hap_fields.h"

namespace kxra::drive {

// One AutoLogin registration: 256 bytes at a fixed place of page 12 or 13.
class AutoLoginSlot {
public:
    static constexpr std::size_t kSize = 256;
    AutoLoginSlot(ConfigPage& page, std::size_t base)
        : m_page(&page)
        , m_base(base)
    {
    }

    // In use when the key (first 128 bytes) is not all zero.
    bool inUse() const { return !fields::isZero(*m_page, { m_base, 128 }); }
    BigNumberBytes publicExponent() const { return fields::readBlock<64>(*m_page, m_base); }
    void setPublicExponent(const BigNumberBytes& v) { fields::writeBlock(*m_page, m_base, v); }
    BigNumberBytes modulus() const { return fields::readBlock<64>(*m_page, m_base + 64); }
    void setModulus(const BigNumberBytes& v) { fields::writeBlock(*m_page, m_base + 64, v); }
    // The password block encrypted with the slot's key.
    BigNumberBytes encryptedPassword() const { return fields::readBlock<64>(*m_page, m_base + 128); }
    void setEncryptedPassword(const BigNumberBytes& v) { fields::writeBlock(*m_page, m_base + 128, v); }
    std::string pcName() const { return fields::readText(*m_page, { m_base + 192, 16 }); }
    void setPcName(std::string_view v) { fields::writeText(*m_page, { m_base + 192, 16 }, v); }
    PageTime registrationTime() const { return fields::readU32(*m_page, m_base + 208); }
    void setRegistrationTime(PageTime v) { fields::writeU32(*m_page, m_base + 208, v); }
    // Number of the PC's registry entry holding the rest of the registration.
    std::uint8_t registryEntry() const { return fields::readByte(*m_page, m_base + 212); }
    void setRegistryEntry(std::uint8_t v) { fields::writeByte(*m_page, m_base + 212, v); }
    std::string userName() const { return fields::readText(*m_page, { m_base + 213, 16 }); }
    void setUserName(std::string_view v) { fields::writePaddedText(*m_page, { m_base + 213, 16 }, v); }
    // Removes the registration (all 256 bytes zero).
    void clear() { fields::clear(*m_page, { m_base, kSize }); }

private:
    ConfigPage* m_page;
    std::size_t m_base;
};

class HAP12 : public PageView {
public:
    using PageView::PageView;
    AutoLoginSlot firstSlot() { return AutoLoginSlot(p(), 0); }
    AutoLoginSlot secondSlot() { return AutoLoginSlot(p(), 256); }
};

class HAP13 : public PageView {
public:
    using PageView::PageView;
    AutoLoginSlot thirdSlot() { return AutoLoginSlot(p(), 0); }

    std::uint8_t minToolVersionMajor() const { return fields::readByte(p(), 256); }
    void setMinToolVersionMajor(std::uint8_t v) { fields::writeByte(p(), 256, v); }
    // Two decimal digits (80 for x.80).
    std::uint8_t minToolVersionMinor() const { return fields::readByte(p(), 257); }
    void setMinToolVersionMinor(std::uint8_t v) { fields::writeByte(p(), 257, v); }
    // major × 100 + minor, as versions are compared (1.80 is 180).
    int minToolVersion() const { return minToolVersionMajor() * 100 + minToolVersionMinor(); }
    bool acceptsToolVersion(int version) const { return minToolVersion() <= version; }

    // All zero = not chosen.
    std::string autoLoginIdName() const { return fields::readText(p(), kAutoLoginIdName); }
    void setAutoLoginIdName(std::string_view v) { fields::writePaddedText(p(), kAutoLoginIdName, v); }
    bool autoLoginIdNameChosen() const { return !fields::isZero(p(), kAutoLoginIdName); }

    // 1: the password record lives here instead of in page 2.
    bool passwordRecordInPage13() const { return fields::readFlag(p(), 276); }
    void setPasswordRecordInPage13(bool v) { fields::writeFlag(p(), 276, v); }
    BigNumberBytes passwordRecord() const { return fields::readBlock<64>(p(), 277); }
    void setPasswordRecord(const BigNumberBytes& v) { fields::writeBlock(p(), 277, v); }
    bool fileConditionsEnabled() const { return fields::readFlag(p(), 341); }
    void setFileConditionsEnabled(bool v) { fields::writeFlag(p(), 341, v); }
    bool usageExpiryEnabled() const { return fields::readFlag(p(), 342); }
    void setUsageExpiryEnabled(bool v) { fields::writeFlag(p(), 342, v); }

    static constexpr PageField kAutoLoginIdName { 260, 16 };
};

} // namespace kxra::drive
