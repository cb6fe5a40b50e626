// The registry as the settings store, and the sealed AutoLogin keys beside it: what the
// flows write comes back the same, values of another type read as far as they mean the
// same, and nothing damaged is taken for a value.

#include "platform/win/dpapi_key_vault.h"
#include "platform/win/registry_settings_store.h"
#include "platform/win/win_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>

namespace kxra::platform::win {
namespace {

std::wstring freshKey()
{
    std::random_device random;
    return L"Software\\Kestrel-test-" + std::to_wstring(random());
}

class RegistryStore : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(store.removeAll()); }
    void rawValue(const char* section, const char* key, DWORD type, const void* data, DWORD size)
    {
        const std::wstring path = m_key + L"\\" + widen(section);
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), widen(key).c_str(), type, data, size),
            ERROR_SUCCESS);
    }
    std::wstring m_key = freshKey();
    RegistrySettingsStore store { m_key };
};

TEST_F(RegistryStore, WhatIsWrittenIsReadBack)
{
    EXPECT_FALSE(store.readString("autorun", "use_autorun"));
    ASSERT_TRUE(store.writeString("entry1", "usbname", "\xe6\x97\xa5\xe6\x9c\xac-DRIVE"));
    ASSERT_TRUE(store.writeInt("autorun", "target", 3));
    ASSERT_TRUE(store.writeInt("entry1", "time", 0xFFFFFFF0LL));
    ASSERT_TRUE(store.writeInt("entry1", "far", -5));
    ASSERT_TRUE(store.writeInt("entry1", "big", 1LL << 40));
    const std::vector<unsigned char> bytes { 0, 1, 0xFF, 0 };
    ASSERT_TRUE(store.writeBytes("pageaccess", "filler", bytes));
    EXPECT_EQ(store.readString("entry1", "usbname"), "\xe6\x97\xa5\xe6\x9c\xac-DRIVE");
    EXPECT_EQ(store.readInt("autorun", "target"), 3);
    EXPECT_EQ(store.readInt("entry1", "time"), 0xFFFFFFF0LL);
    EXPECT_EQ(store.readInt("entry1", "far"), -5);
    EXPECT_EQ(store.readInt("entry1", "big"), 1LL << 40);
    EXPECT_EQ(store.readBytes("pageaccess", "filler"), bytes);
    // The system's profile functions write numbers as REG_DWORD.
    DWORD type = 0;
    const std::wstring autorun = m_key + L"\\autorun";
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, autorun.c_str(), L"target", RRF_RT_ANY, &type, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    auto sections = store.sections();
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string> { "autorun", "entry1", "pageaccess" }));
    ASSERT_TRUE(store.removeKey("entry1", "far"));
    EXPECT_FALSE(store.readInt("entry1", "far"));
    ASSERT_TRUE(store.removeSection("entry1"));
    EXPECT_FALSE(store.readString("entry1", "usbname"));
    EXPECT_TRUE(store.removeSection("entry1")) << "a section that is gone is removed already";
}

TEST_F(RegistryStore, ValuesOfAnotherTypeOrDamagedOnesAreReadAsFarAsTheyMeanTheSame)
{
    const DWORD seven = 7;
    rawValue("autorun", "dword", REG_DWORD, &seven, sizeof seven);
    const wchar_t number[] = L"12";
    rawValue("autorun", "text-number", REG_SZ, number, sizeof number);
    const wchar_t notNumber[] = L"12x";
    rawValue("autorun", "text-other", REG_SZ, notNumber, sizeof notNumber);
    // Without its terminator, and with text after an embedded one.
    const wchar_t unterminated[] = { L'a', L'b' };
    rawValue("autorun", "unterminated", REG_SZ, unterminated, sizeof unterminated);
    const wchar_t embedded[] = { L'a', L'\0', L'b', L'\0' };
    rawValue("autorun", "embedded", REG_SZ, embedded, sizeof embedded);
    const unsigned char shortDword[] = { 1, 2 };
    rawValue("autorun", "short-dword", REG_DWORD, shortDword, sizeof shortDword);
    const std::vector<unsigned char> huge((1u << 20) + 1, 'x');
    rawValue("autorun", "huge", REG_BINARY, huge.data(), static_cast<DWORD>(huge.size()));

    EXPECT_EQ(store.readString("autorun", "dword"), "7");
    EXPECT_EQ(store.readInt("autorun", "dword"), 7);
    EXPECT_EQ(store.readInt("autorun", "text-number"), 12);
    EXPECT_FALSE(store.readInt("autorun", "text-other"));
    EXPECT_EQ(store.readString("autorun", "unterminated"), "ab");
    EXPECT_EQ(store.readString("autorun", "embedded"), "a");
    EXPECT_FALSE(store.readInt("autorun", "short-dword"));
    EXPECT_FALSE(store.readBytes("autorun", "huge"));
}

TEST_F(RegistryStore, ASectionNameThatWouldReachAnotherKeyIsRefused)
{
    EXPECT_FALSE(store.writeString("entry1\\..\\other", "key", "x"));
    EXPECT_FALSE(store.writeString("", "key", "x"));
    EXPECT_FALSE(store.readString("entry1\\sub", "key"));
    EXPECT_TRUE(store.sections().empty());
}

class SealedKeys : public ::testing::Test {
protected:
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());
    }
    std::wstring m_key = freshKey();
    DpapiKeyVault vault { "HKEY_CURRENT_USER\\Software\\Kestrel-test", m_key };
};

TEST_F(SealedKeys, ATextComesBackOnlyAsTheItemItWasSealedFor)
{
    const std::string key(128, 'a');
    ASSERT_TRUE(vault.store("entry3", key));
    EXPECT_EQ(vault.load("entry3"), key);
    EXPECT_FALSE(vault.load("entry4"));
    EXPECT_EQ(vault.marker(), "@dpapi");

    // The stored bytes are sealed: the key's digits are nowhere in them.
    const std::wstring item = widen(vault.itemName("entry3"));
    DWORD size = 0;
    ASSERT_EQ(::RegGetValueW(
                  HKEY_CURRENT_USER, m_key.c_str(), item.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size),
        ERROR_SUCCESS);
    std::vector<unsigned char> sealed(size);
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), item.c_str(), RRF_RT_REG_BINARY, nullptr,
                  sealed.data(), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find("aaaaaaaa"), std::string::npos);

    // Moved to another item's name, or with one byte changed, it opens no more.
    const std::wstring other = widen(vault.itemName("entry4"));
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), other.c_str(), REG_BINARY, sealed.data(), size),
        ERROR_SUCCESS);
    EXPECT_FALSE(vault.load("entry4"));
    sealed[sealed.size() / 2] ^= 0x01;
    ASSERT_EQ(
        ::RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), item.c_str(), REG_BINARY, sealed.data(), size),
        ERROR_SUCCESS);
    EXPECT_FALSE(vault.load("entry3"));

    vault.remove("entry3");
    EXPECT_FALSE(vault.load("entry3"));
}

} // namespace
} // namespace kxra::platform::win
