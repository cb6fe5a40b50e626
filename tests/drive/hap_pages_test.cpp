#include "drive/hap_pages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxra::drive;

namespace {

constexpr std::uint8_t kBackground = 0xA5;

ConfigPage backgroundPage()
{
    ConfigPage page;
    page.fill(kBackground);
    return page;
}

// The bytes outside [offset, offset + width) still hold the background.
void expectOnlyFieldChanged(const ConfigPage& page, std::size_t offset, std::size_t width)
{
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (i < offset || i >= offset + width) {
            ASSERT_EQ(page[i], kBackground) << "byte " << i << " changed";
        }
    }
}

struct IntCase {
    const char* name;
    std::size_t offset;
    std::size_t width;
    std::function<std::uint64_t(ConfigPage&)> get;
    std::function<void(ConfigPage&, std::uint64_t)> set;
};

template <typename View, typename T>
IntCase intCase(
    const char* name, std::size_t offset, std::size_t width, T (View::*get)() const, void (View::*set)(T))
{
    return { name, offset, width,
        [get](ConfigPage& p) {
            return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>((View(p).*get)()));
        },
        [set](ConfigPage& p, std::uint64_t v) { (View(p).*set)(static_cast<T>(v)); } };
}

} // namespace

TEST(HapViews, IntegerFieldsAreLittleEndianAtTheirOffsets)
{
    const std::vector<IntCase> cases = {
        intCase("HAP1 firstUseState", 192, 1, &HAP1::firstUseState, &HAP1::setFirstUseState),
        intCase("HAP3 failureLimit", 0, 1, &HAP3::failureLimit, &HAP3::setFailureLimit),
        intCase("HAP3 failureCount", 1, 1, &HAP3::failureCount, &HAP3::setFailureCount),
        intCase("HAP3 pinBase", 2, 4, &HAP3::pinBase, &HAP3::setPinBase),
        intCase("HAP3 managementProtectMirror", 6, 1, &HAP3::managementProtectMirror,
            &HAP3::setManagementProtectMirror),
        intCase("HAP3 pendingUserIdCode", 7, 4, &HAP3::pendingUserIdCode, &HAP3::setPendingUserIdCode),
        intCase("HAP3 pinFailureCount", 13, 1, &HAP3::pinFailureCount, &HAP3::setPinFailureCount),
        intCase("HAP3 antivirusOffChoice", 18, 1, &HAP3::antivirusOffChoice, &HAP3::setAntivirusOffChoice),
        intCase("HAP3 forbiddenOsMask", 20, 4, &HAP3::forbiddenOsMask, &HAP3::setForbiddenOsMask),
        intCase("HAP3 historySlot", 107, 1, &HAP3::historySlotRaw, &HAP3::setHistorySlot),
        intCase(
            "HAP3 passwordValidityDays", 108, 2, &HAP3::passwordValidityDays, &HAP3::setPasswordValidityDays),
        intCase("HAP3 usageExpiry", 110, 4, &HAP3::usageExpiry, &HAP3::setUsageExpiry),
        intCase("HAP3 lastPasswordChange", 114, 4, &HAP3::lastPasswordChange, &HAP3::setLastPasswordChange),
        intCase("HAP4 minLength", 0, 1, &HAP4::minLengthRaw, &HAP4::setMinLength),
        intCase("HAP4 minDigits", 3, 1, &HAP4::minDigits, &HAP4::setMinDigits),
        intCase("HAP4 minSymbols", 4, 1, &HAP4::minSymbols, &HAP4::setMinSymbols),
        intCase("HAP4 minLetters", 5, 1, &HAP4::minLetters, &HAP4::setMinLetters),
        intCase(
            "HAP5 initialFirstUseState", 192, 1, &HAP5::initialFirstUseState, &HAP5::setInitialFirstUseState),
        intCase("HAP7 formatByte", 504, 1, &HAP7::formatByte, &HAP7::setFormatByte),
        intCase("HAP7 recordCount", 509, 1, &HAP7::recordCount, &HAP7::setRecordCount),
        intCase("HAP7 writtenCount", 510, 2, &HAP7::writtenCount, &HAP7::setWrittenCount),
        intCase(
            "HAP13 minToolVersionMajor", 256, 1, &HAP13::minToolVersionMajor, &HAP13::setMinToolVersionMajor),
        intCase(
            "HAP13 minToolVersionMinor", 257, 1, &HAP13::minToolVersionMinor, &HAP13::setMinToolVersionMinor),
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes 0x81, 0x92, 0xA3, 0xB4 from the first: the value read is 0x..B4A39281.
        const std::uint8_t bytes[] = { 0x81, 0x92, 0xA3, 0xB4 };
        std::uint64_t expected = 0;
        ConfigPage page = backgroundPage();
        for (std::size_t i = 0; i < c.width; ++i) {
            page[c.offset + i] = bytes[i];
            expected |= std::uint64_t { bytes[i] } << (8 * i);
        }
        EXPECT_EQ(c.get(page), expected);

        ConfigPage written = backgroundPage();
        c.set(written, expected);
        for (std::size_t i = 0; i < c.width; ++i) {
            EXPECT_EQ(written[c.offset + i], bytes[i]) << "byte " << i;
        }
        expectOnlyFieldChanged(written, c.offset, c.width);
    }
}

TEST(HapViews, FlagsAreOnOnlyForOneUnlessTheFieldSaysNonZero)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::function<bool(ConfigPage&)> get;
        std::function<void(ConfigPage&, bool)> set;
        bool twoMeansOn; // fields defined as "non-zero"
    };
    const std::vector<Case> cases = {
        { "HAP3 userFormatDisabled", 15, [](ConfigPage& p) { return HAP3(p).userFormatDisabled(); },
            [](ConfigPage& p, bool v) { HAP3(p).setUserFormatDisabled(v); }, true },
        { "HAP3 passwordChangeForbidden", 16, [](ConfigPage& p) { return HAP3(p).passwordChangeForbidden(); },
            [](ConfigPage& p, bool v) { HAP3(p).setPasswordChangeForbidden(v); }, false },
        { "HAP3 antivirusChoiceLocked", 19, [](ConfigPage& p) { return HAP3(p).antivirusChoiceLocked(); },
            [](ConfigPage& p, bool v) { HAP3(p).setAntivirusChoiceLocked(v); }, true },
        { "HAP3 recoveryFileAllowed", 32, [](ConfigPage& p) { return HAP3(p).recoveryFileAllowed(); },
            [](ConfigPage& p, bool v) { HAP3(p).setRecoveryFileAllowed(v); }, false },
        { "HAP3 suppressUserDriveWindow", 33, [](ConfigPage& p) { return HAP3(p).suppressUserDriveWindow(); },
            [](ConfigPage& p, bool v) { HAP3(p).setSuppressUserDriveWindow(v); }, false },
        { "HAP3 usageExpired", 118, [](ConfigPage& p) { return HAP3(p).usageExpired(); },
            [](ConfigPage& p, bool v) { HAP3(p).setUsageExpired(v); }, true },
        { "HAP3 formatAtFailureLimit", 119, [](ConfigPage& p) { return HAP3(p).formatAtFailureLimit(); },
            [](ConfigPage& p, bool v) { HAP3(p).setFormatAtFailureLimit(v); }, false },
        { "HAP3 wipeAtUsageExpiry", 120, [](ConfigPage& p) { return HAP3(p).wipeAtUsageExpiry(); },
            [](ConfigPage& p, bool v) { HAP3(p).setWipeAtUsageExpiry(v); }, false },
        { "HAP3 autoLoginAllowed", 121, [](ConfigPage& p) { return HAP3(p).autoLoginAllowed(); },
            [](ConfigPage& p, bool v) { HAP3(p).setAutoLoginAllowed(v); }, false },
        { "HAP3 fileConditionAnyOne", 122, [](ConfigPage& p) { return HAP3(p).fileConditionAnyOne(); },
            [](ConfigPage& p, bool v) { HAP3(p).setFileConditionAnyOne(v); }, false },
        { "HAP4 caseSensitive", 2, [](ConfigPage& p) { return HAP4(p).caseSensitive(); },
            [](ConfigPage& p, bool v) { HAP4(p).setCaseSensitive(v); }, true },
        { "HAP5 hintHidden", 257, [](ConfigPage& p) { return HAP5(p).hintHidden(); },
            [](ConfigPage& p, bool v) { HAP5(p).setHintHidden(v); }, true },
        { "HAP13 passwordRecordInPage13", 276,
            [](ConfigPage& p) { return HAP13(p).passwordRecordInPage13(); },
            [](ConfigPage& p, bool v) { HAP13(p).setPasswordRecordInPage13(v); }, false },
        { "HAP13 fileConditionsEnabled", 341, [](ConfigPage& p) { return HAP13(p).fileConditionsEnabled(); },
            [](ConfigPage& p, bool v) { HAP13(p).setFileConditionsEnabled(v); }, false },
        { "HAP13 usageExpiryEnabled", 342, [](ConfigPage& p) { return HAP13(p).usageExpiryEnabled(); },
            [](ConfigPage& p, bool v) { HAP13(p).setUsageExpiryEnabled(v); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigPage page = backgroundPage();
        page[c.offset] = 1;
        EXPECT_TRUE(c.get(page));
        page[c.offset] = 0;
        EXPECT_FALSE(c.get(page));
        page[c.offset] = 2;
        EXPECT_EQ(c.get(page), c.twoMeansOn);

        ConfigPage written = backgroundPage();
        c.set(written, true);
        EXPECT_EQ(written[c.offset], 1);
        c.set(written, false);
        EXPECT_EQ(written[c.offset], 0);
        expectOnlyFieldChanged(written, c.offset, 1);
    }
}

TEST(HapViews, TextsEndAtTheirFieldEvenWithoutTerminator)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::size_t width;
        std::function<std::string(ConfigPage&)> get;
        std::function<void(ConfigPage&, std::string_view)> set;
        // The AutoLogin names keep as many bytes as the field holds, no terminator.
        bool fillsField = false;
    };
    const std::vector<Case> cases = {
        { "HAP1 hint", 193, 64, [](ConfigPage& p) { return HAP1(p).hint(); },
            [](ConfigPage& p, std::string_view v) { HAP1(p).setHint(v); } },
        { "HAP2 idName", 192, 64, [](ConfigPage& p) { return HAP2(p).idName(); },
            [](ConfigPage& p, std::string_view v) { HAP2(p).setIdName(v); } },
        { "HAP3 autoStartProgram", 34, 64, [](ConfigPage& p) { return HAP3(p).autoStartProgram(); },
            [](ConfigPage& p, std::string_view v) { HAP3(p).setAutoStartProgram(v); } },
        { "HAP5 initialHint", 258, 64, [](ConfigPage& p) { return HAP5(p).initialHint(); },
            [](ConfigPage& p, std::string_view v) { HAP5(p).setInitialHint(v); } },
        { "HAP6 path 1", 0, 256, [](ConfigPage& p) { return HAP6(p).path(0); },
            [](ConfigPage& p, std::string_view v) { EXPECT_TRUE(HAP6(p).setPath(0, v)); } },
        { "HAP15 path 4", 256, 256, [](ConfigPage& p) { return HAP15(p).path(1); },
            [](ConfigPage& p, std::string_view v) { EXPECT_TRUE(HAP15(p).setPath(1, v)); } },
        { "HAP12 slot 2 pcName", 256 + 192, 16, [](ConfigPage& p) { return HAP12(p).secondSlot().pcName(); },
            [](ConfigPage& p, std::string_view v) { HAP12(p).secondSlot().setPcName(v); } },
        { "HAP12 slot 1 userName", 213, 16, [](ConfigPage& p) { return HAP12(p).firstSlot().userName(); },
            [](ConfigPage& p, std::string_view v) { HAP12(p).firstSlot().setUserName(v); }, true },
        { "HAP13 autoLoginIdName", 260, 16, [](ConfigPage& p) { return HAP13(p).autoLoginIdName(); },
            [](ConfigPage& p, std::string_view v) { HAP13(p).setAutoLoginIdName(v); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigPage page = backgroundPage();
        std::fill_n(page.begin() + static_cast<std::ptrdiff_t>(c.offset), c.width, std::uint8_t { 'x' });
        EXPECT_EQ(c.get(page), std::string(c.width, 'x')) << "read up to the field's end, not beyond";

        page[c.offset + 3] = 0;
        EXPECT_EQ(c.get(page), "xxx");

        ConfigPage written = backgroundPage();
        c.set(written, std::string(c.width + 5, 'y'));
        if (c.fillsField) {
            EXPECT_EQ(c.get(written), std::string(c.width, 'y'));
        } else {
            EXPECT_EQ(c.get(written), std::string(c.width - 1, 'y'));
            EXPECT_EQ(written[c.offset + c.width - 1], 0) << "a stored text always ends inside its field";
        }
        c.set(written, "ab");
        EXPECT_EQ(written[c.offset], 'a');
        EXPECT_EQ(written[c.offset + 1], 'b');
        for (std::size_t i = 2; i < c.width; ++i) {
            ASSERT_EQ(written[c.offset + i], 0) << "zero-padded at " << i;
        }
        expectOnlyFieldChanged(written, c.offset, c.width);
    }
}

TEST(HapViews, BigNumbersAndKeysAreCopiedByteForByte)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::size_t width;
        std::function<std::vector<std::uint8_t>(ConfigPage&)> get;
        std::function<void(ConfigPage&, const std::vector<std::uint8_t>&)> set;
    };
    auto big = [](auto getter, auto setter) {
        return std::make_pair(
            [getter](ConfigPage& p) {
                auto v = getter(p);
                return std::vector<std::uint8_t>(v.begin(), v.end());
            },
            [setter](ConfigPage& p, const std::vector<std::uint8_t>& v) {
                BigNumberBytes b {};
                std::copy_n(v.begin(), b.size(), b.begin());
                setter(p, b);
            });
    };
    auto key = [](auto getter, auto setter) {
        return std::make_pair(
            [getter](ConfigPage& p) {
                auto v = getter(p);
                return std::vector<std::uint8_t>(v.begin(), v.end());
            },
            [setter](ConfigPage& p, const std::vector<std::uint8_t>& v) {
                KeyBytes b {};
                std::copy_n(v.begin(), b.size(), b.begin());
                setter(p, b);
            });
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::size_t offset, std::size_t width, auto accessors) {
        cases.push_back({ name, offset, width, accessors.first, accessors.second });
    };
    add("HAP1 publicExponent", 0, 64,
        big([](ConfigPage& p) { return HAP1(p).publicExponent(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP1(p).setPublicExponent(v); }));
    add("HAP1 modulus", 64, 64,
        big([](ConfigPage& p) { return HAP1(p).modulus(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP1(p).setModulus(v); }));
    add("HAP1 passwordKey", 0, 128,
        key([](ConfigPage& p) { return HAP1(p).passwordKey(); },
            [](ConfigPage& p, const KeyBytes& v) { HAP1(p).setPasswordKey(v); }));
    add("HAP1 verifier", 128, 64,
        big([](ConfigPage& p) { return HAP1(p).verifier(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP1(p).setVerifier(v); }));
    add("HAP1 hintBytes", 193, 64,
        big([](ConfigPage& p) { return HAP1(p).hintBytes(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP1(p).setHintBytes(v); }));
    add("HAP2 adminExponent", 0, 64,
        big([](ConfigPage& p) { return HAP2(p).adminExponent(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP2(p).setAdminExponent(v); }));
    add("HAP2 adminModulus", 64, 64,
        big([](ConfigPage& p) { return HAP2(p).adminModulus(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP2(p).setAdminModulus(v); }));
    add("HAP2 identity", 0, 128,
        key([](ConfigPage& p) { return HAP2(p).identity(); },
            [](ConfigPage& p, const KeyBytes& v) { HAP2(p).setIdentity(v); }));
    add("HAP2 passwordRecord", 128, 64,
        big([](ConfigPage& p) { return HAP2(p).passwordRecord(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP2(p).setPasswordRecord(v); }));
    add("HAP5 initialPasswordKey", 0, 128,
        key([](ConfigPage& p) { return HAP5(p).initialPasswordKey(); },
            [](ConfigPage& p, const KeyBytes& v) { HAP5(p).setInitialPasswordKey(v); }));
    add("HAP5 initialVerifier", 128, 64,
        big([](ConfigPage& p) { return HAP5(p).initialVerifier(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP5(p).setInitialVerifier(v); }));
    add("HAP5 initialExponent", 0, 64,
        big([](ConfigPage& p) { return HAP5(p).initialExponent(); },
            [](ConfigPage& p, const BigNumberBytes& v) {
                KeyBytes key = HAP5(p).initialPasswordKey();
                std::copy(v.begin(), v.end(), key.begin());
                HAP5(p).setInitialPasswordKey(key);
            }));
    add("HAP5 initialModulus", 64, 64,
        big([](ConfigPage& p) { return HAP5(p).initialModulus(); },
            [](ConfigPage& p, const BigNumberBytes& v) {
                KeyBytes key = HAP5(p).initialPasswordKey();
                std::copy(v.begin(), v.end(), key.begin() + 64);
                HAP5(p).setInitialPasswordKey(key);
            }));
    add("HAP5 initialHintBytes", 258, 64,
        big([](ConfigPage& p) { return HAP5(p).initialHintBytes(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP5(p).setInitialHintBytes(v); }));
    add("HAP5 initialPasswordRecord", 193, 64,
        big([](ConfigPage& p) { return HAP5(p).initialPasswordRecord(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP5(p).setInitialPasswordRecord(v); }));
    add("HAP12 slot 2 modulus", 256 + 64, 64,
        big([](ConfigPage& p) { return HAP12(p).secondSlot().modulus(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP12(p).secondSlot().setModulus(v); }));
    add("HAP13 slot 3 encryptedPassword", 128, 64,
        big([](ConfigPage& p) { return HAP13(p).thirdSlot().encryptedPassword(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP13(p).thirdSlot().setEncryptedPassword(v); }));
    add("HAP13 passwordRecord", 277, 64,
        big([](ConfigPage& p) { return HAP13(p).passwordRecord(); },
            [](ConfigPage& p, const BigNumberBytes& v) { HAP13(p).setPasswordRecord(v); }));
    add("HAP14 slot 3", 256 + 3 * 64, 64,
        big([](ConfigPage& p) { return HAP14(p).record(3); },
            [](ConfigPage& p, const BigNumberBytes& v) { EXPECT_TRUE(HAP14(p).setRecord(3, v)); }));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> value(c.width);
        for (std::size_t i = 0; i < c.width; ++i) {
            value[i] = static_cast<std::uint8_t>(i + 1); // least significant byte first, as stored
        }
        ConfigPage page = backgroundPage();
        std::copy(value.begin(), value.end(), page.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(c.get(page), value);

        ConfigPage written = backgroundPage();
        c.set(written, value);
        EXPECT_TRUE(
            std::equal(value.begin(), value.end(), written.begin() + static_cast<std::ptrdiff_t>(c.offset)));
        expectOnlyFieldChanged(written, c.offset, c.width);
    }
}

TEST(HapViews, AutoLoginSlotFieldsAndClearing)
{
    ConfigPage page = backgroundPage();
    HAP12 hap12(page);
    auto slot = hap12.secondSlot();
    slot.setRegistrationTime(0x11223344);
    slot.setRegistryEntry(7);
    EXPECT_EQ(page[256 + 208], 0x44);
    EXPECT_EQ(page[256 + 211], 0x11);
    EXPECT_EQ(page[256 + 212], 7);
    EXPECT_EQ(slot.registrationTime(), 0x11223344u);

    EXPECT_TRUE(slot.inUse());
    slot.clear();
    EXPECT_FALSE(slot.inUse());
    EXPECT_TRUE(std::all_of(page.begin() + 256, page.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(hap12.firstSlot().inUse()) << "the other slot is untouched";
    EXPECT_EQ(page[255], kBackground);

    // In use as soon as any byte of the key is set.
    ConfigPage empty {};
    empty[127] = 1;
    EXPECT_TRUE(HAP13(empty).thirdSlot().inUse());
    empty[127] = 0;
    empty[128] = 1; // the encrypted password alone does not count
    EXPECT_FALSE(HAP13(empty).thirdSlot().inUse());
}

TEST(HapViews, DerivedStates)
{
    struct LockCase {
        std::uint8_t limit, count;
        bool locked;
    };
    for (const LockCase& c : { LockCase { 3, 3, false }, LockCase { 3, 4, true }, LockCase { 0, 200, false },
             LockCase { 10, 11, true }, LockCase { 255, 255, false } }) {
        ConfigPage page {};
        HAP3 hap3(page);
        hap3.setFailureLimit(c.limit);
        hap3.setFailureCount(c.count);
        EXPECT_EQ(hap3.isLocked(), c.locked) << int(c.limit) << "/" << int(c.count);
    }

    struct VersionCase {
        std::uint8_t major, minor;
        bool accepted;
    };
    for (const VersionCase& c : { VersionCase { 1, 80, true }, VersionCase { 1, 81, false },
             VersionCase { 0, 255, false }, VersionCase { 0, 0, true }, VersionCase { 2, 0, false } }) {
        ConfigPage page {};
        HAP13 hap13(page);
        hap13.setMinToolVersionMajor(c.major);
        hap13.setMinToolVersionMinor(c.minor);
        EXPECT_EQ(hap13.acceptsToolVersion(180), c.accepted) << int(c.major) << "." << int(c.minor);
    }

    ConfigPage policy {};
    EXPECT_EQ(HAP4(policy).minLength(), 1) << "a stored 0 means 1";
    HAP4(policy).setMinLength(6);
    EXPECT_EQ(HAP4(policy).minLength(), 6);

    ConfigPage state {};
    HAP3(state).setPasswordValidityDays(-1);
    EXPECT_EQ(state[108], 0xFF);
    EXPECT_EQ(HAP3(state).passwordValidityDays(), -1);

    ConfigPage keys {};
    EXPECT_FALSE(HAP1(keys).hasPassword());
    EXPECT_FALSE(HAP2(keys).hasAdminKey());
    keys[127] = 1;
    EXPECT_TRUE(HAP1(keys).hasPassword());
    EXPECT_TRUE(HAP2(keys).hasAdminKey());
    keys[127] = 0;
    keys[128] = 1; // the verifier is not the key
    EXPECT_FALSE(HAP1(keys).hasPassword());

    ConfigPage raw {};
    raw[15] = 2;
    raw[16] = 3;
    raw[19] = 4;
    raw[118] = 5;
    EXPECT_EQ(HAP3(raw).userFormatDisabledByte(), 2);
    EXPECT_EQ(HAP3(raw).passwordChangeForbiddenByte(), 3);
    EXPECT_EQ(HAP3(raw).antivirusChoiceLockedByte(), 4);
    EXPECT_EQ(HAP3(raw).usageExpiredByte(), 5);

    ConfigPage ids {};
    EXPECT_FALSE(HAP13(ids).autoLoginIdNameChosen());
    ids[275] = 1;
    EXPECT_TRUE(HAP13(ids).autoLoginIdNameChosen());
}

TEST(HapViews, PasswordHistorySlotStaysInRange)
{
    struct Case {
        std::uint8_t stored;
        std::uint8_t read;
        std::uint8_t afterAdvance;
    };
    for (const Case& c : { Case { 0, 0, 1 }, Case { 2, 2, 3 }, Case { 3, 3, 0 }, Case { 4, 0, 1 },
             Case { 7, 0, 1 }, Case { 255, 0, 1 } }) {
        ConfigPage page {};
        HAP3 hap3(page);
        hap3.setHistorySlot(c.stored);
        EXPECT_EQ(hap3.historySlot(), c.read) << int(c.stored);
        hap3.advanceHistorySlot();
        EXPECT_EQ(hap3.historySlotRaw(), c.afterAdvance) << int(c.stored);
    }

    ConfigPage history = backgroundPage();
    HAP14 hap14(history);
    BigNumberBytes record {};
    record[0] = 0x42;
    EXPECT_FALSE(hap14.setRecord(4, record));
    EXPECT_FALSE(hap14.setRecord(7, record));
    expectOnlyFieldChanged(history, 0, 0);
    EXPECT_EQ(hap14.record(7), BigNumberBytes {}) << "an out-of-range slot reads as zeros";
    EXPECT_FALSE(hap14.contains(record));
    EXPECT_TRUE(hap14.setRecord(0, record));
    EXPECT_TRUE(hap14.contains(record));
    EXPECT_EQ(history[256], 0x42);
}

TEST(HapViews, OutOfRangeSlotsOfPathsAndLogRecordsAreRefused)
{
    ConfigPage page = backgroundPage();
    HAP6 hap6(page);
    EXPECT_EQ(hap6.path(2), "");
    EXPECT_FALSE(hap6.setPath(2, "C:\\x"));
    OperationLogPage log(page);
    EXPECT_EQ(log.record(21), LogRecord {});
    EXPECT_FALSE(log.setRecord(30, LogRecord { 1, 2, 3, {} }));
    expectOnlyFieldChanged(page, 0, 0);
}

TEST(HapViews, LogRecordAndHeaderLayout)
{
    ConfigPage page = backgroundPage();
    HAP8 hap8(page);
    LogRecord record { 1, 5, 0x5F5E1000, {} };
    record.text = { 'P', 'C', '-', '1' };
    ASSERT_TRUE(hap8.setRecord(2, record));
    const std::uint8_t expected[24] = { 1, 5, 0x00, 0x10, 0x5E, 0x5F, 0, 0, 'P', 'C', '-', '1' };
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), page.begin() + 48));
    expectOnlyFieldChanged(page, 48, 24);
    EXPECT_EQ(hap8.record(2), record);

    ConfigPage first = backgroundPage();
    HAP7 hap7(first);
    hap7.setHeader(LogHeader { 1, { 9, 20 }, { 10, 3 }, 105, 0x1234 });
    const std::uint8_t header[8] = { 1, 9, 20, 10, 3, 105, 0x34, 0x12 };
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), first.begin() + 504));
    expectOnlyFieldChanged(first, 504, 8);
    EXPECT_EQ(hap7.header(), (LogHeader { 1, { 9, 20 }, { 10, 3 }, 105, 0x1234 }));
}

TEST(HapViews, KeptBytesOfPage3)
{
    ConfigPage page = backgroundPage();
    for (std::size_t i = 24; i < 32; ++i) {
        page[i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 99; i < 104; ++i) {
        page[i] = static_cast<std::uint8_t>(i);
    }
    const Hap3KeptBytes kept = HAP3(page).keptBytes();
    ConfigPage wiped = backgroundPage();
    HAP3(wiped).setKeptBytes(kept);
    EXPECT_EQ(wiped, page);
}

TEST(HapViews, RawBytesAreReadAsStored)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::function<std::uint8_t(ConfigPage&)> get;
    };
    const Case cases[] = {
        { "HAP3 userFormatDisabledByte", 15, [](ConfigPage& p) { return HAP3(p).userFormatDisabledByte(); } },
        { "HAP3 passwordChangeForbiddenByte", 16,
            [](ConfigPage& p) { return HAP3(p).passwordChangeForbiddenByte(); } },
        { "HAP3 antivirusChoiceLockedByte", 19,
            [](ConfigPage& p) { return HAP3(p).antivirusChoiceLockedByte(); } },
        { "HAP3 usageExpiredByte", 118, [](ConfigPage& p) { return HAP3(p).usageExpiredByte(); } },
        { "HAP3 autoLoginAllowedByte", 121, [](ConfigPage& p) { return HAP3(p).autoLoginAllowedByte(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigPage page = backgroundPage();
        page[c.offset] = 0x02;
        EXPECT_EQ(c.get(page), 0x02);
    }
    ConfigPage page2 = backgroundPage();
    page2[192] = 'K';
    page2[193] = 0;
    std::array<std::uint8_t, 64> idName;
    idName.fill(kBackground);
    idName[0] = 'K';
    idName[1] = 0;
    EXPECT_EQ(HAP2(page2).idNameBytes(), idName) << "zeros and what follows them";
}

TEST(HapViews, ReadViewsReadAConstPageInPlace)
{
    ConfigPage bytes = backgroundPage();
    HAP3(bytes).setFailureCount(7);
    HAP4(bytes).setMinDigits(3);
    const ConfigPage& page = bytes;
    const ReadView<HAP3> hap3(page);
    EXPECT_EQ(hap3->failureCount(), 7);
    EXPECT_EQ(&hap3->bytes(), &page) << "no copy";
    const ReadView<HAP4> hap4(page);
    EXPECT_EQ(hap4->minDigits(), 3);
    bytes[1] = 9; // the view sees the page as it is now
    EXPECT_EQ(hap3->failureCount(), 9);
    static_assert(!std::is_constructible_v<HAP3, const ConfigPage&>, "a writable view needs a writable page");
}
