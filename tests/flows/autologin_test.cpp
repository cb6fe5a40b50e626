// AutoLogin against a virtual drive: registration on a PC, the start-up attempt that
// gives the password back, the refusals, both deletions and the format's removal. The
// PCs are the fake host's computer name; their settings are the fake settings store.

#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "flows/autologin/autologin.h"
#include "flows/format/user_format_flow.h"
#include "strings/message_ids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kxra::test {
namespace {

using flows::AutoLogin;
using flows::AutoLoginEntries;
using flows::AutoLoginStatus;
using flows::TryAutoLoginResult;

constexpr const char* kPassword = "Pw0Alpha!";

vdrive::CreateOptions userDrive(bool caseInsensitive = false)
{
    vdrive::CreateOptions o;
    o.initialPassword = kPassword;
    o.firstUseChange = false;
    o.caseInsensitive = caseInsensitive;
    return o;
}

class AutoLoginTest : public ::testing::Test {
protected:
    AutoLoginTest()
        : h(userDrive())
    {
    }

    void SetUp() override { ASSERT_EQ(h.admit().layout, flows::Layout::Unlock); }

    platform::FakeHostInfo& host() { return h.drive.services().host; }
    platform::FakeSettingsStore& settings() { return h.drive.services().settings; }

    // The sheet's way in: the right password typed with "AutoLogin setup" ticked.
    void verifyPassword(const std::string& password = kPassword)
    {
        h.ui.type(1090, password);
        ASSERT_EQ(flows::Unlock(h.flow, true).outcome, flows::UnlockOutcome::AutoLoginSetup);
    }
    AutoLoginStatus registerAs(const std::string& computer, const std::string& idName = "MYDRIVE")
    {
        host().m_computerName = computer;
        verifyPassword();
        h.drive.clock().advanceMs(5000); // each registration its own time
        return autoLogin().registerThisPc(idName);
    }
    TryAutoLoginResult attempt()
    {
        h.ui.type(1090, "");
        return flows::TryAutoLogin(h.flow, entries, {});
    }
    AutoLogin autoLogin() { return AutoLogin(h.flow, entries); }
    int lastMessage() const { return h.ui.messageIds().empty() ? -1 : h.ui.messageIds().back(); }
    std::string idName() { return autoLogin().idName().value_or("?"); }

    FlowHarness h;
    AutoLoginEntries entries { h.drive.services().settings, nullptr };
};

TEST_F(AutoLoginTest, ARegisteredPcGetsThePasswordBackAndTheUnlockOpensTheDrive)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    EXPECT_EQ(lastMessage(), strings::msg::AutoLoginRegisteredFirst)
        << "the first registration on the drive notes the fixed ID name";
    const auto stored = entries.read(1);
    EXPECT_EQ(stored.key.size(), 128u);
    EXPECT_EQ(stored.model, "QVX7-PKDL");
    EXPECT_EQ(stored.number, 1);
    EXPECT_EQ(stored.usbName, "MYDRIVE");
    auto p12 = h.page(12);
    const auto slot = drive::HAP12(p12).firstSlot();
    EXPECT_EQ(slot.pcName(), "DESK-1");
    EXPECT_EQ(slot.userName(), "tester");
    EXPECT_EQ(slot.registryEntry(), 1);
    EXPECT_EQ(static_cast<long long>(slot.registrationTime()), stored.time);

    ASSERT_EQ(registerAs("DESK-2"), AutoLoginStatus::Done);
    EXPECT_EQ(lastMessage(), strings::msg::AutoLoginRegistered);

    host().m_computerName = "DESK-1";
    ASSERT_EQ(attempt(), TryAutoLoginResult::PasswordPlaced);
    EXPECT_EQ(h.ui.control(1090).text, kPassword);
    EXPECT_FALSE(h.ui.control(1091).visible);
    const auto opened = flows::Unlock(h.flow, false);
    EXPECT_EQ(opened.outcome, flows::UnlockOutcome::Opened);
    EXPECT_TRUE(h.userAreaOpen());
}

TEST_F(AutoLoginTest, RefusalsOfTheDriveAndOfThePc)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    EXPECT_EQ(registerAs("DESK-1"), AutoLoginStatus::Stopped);
    EXPECT_EQ(lastMessage(), strings::msg::AutoLoginAlreadyRegistered) << "registered twice on one PC";
    ASSERT_EQ(registerAs("DESK-2"), AutoLoginStatus::Done);
    ASSERT_EQ(registerAs("DESK-3"), AutoLoginStatus::Done);
    EXPECT_EQ(registerAs("DESK-4"), AutoLoginStatus::Stopped);
    EXPECT_EQ(lastMessage(), strings::msg::ThreePcsRegistered) << "a fourth PC";

    // Another PC with ten drives registered already.
    h.ui.answerYesNo(false);
    ASSERT_EQ(autoLogin().deletePc(1), AutoLoginStatus::Declined) << "answered no";
    h.ui.answerYesNo(true);
    ASSERT_EQ(autoLogin().deletePc(1), AutoLoginStatus::Done);
    for (int n = 1; n <= 10; ++n)
        settings().writeString("entry" + std::to_string(n), "key", std::string(128, 'a'));
    EXPECT_EQ(registerAs("DESK-5"), AutoLoginStatus::Stopped);
    EXPECT_EQ(lastMessage(), strings::msg::TenDrivesRegistered) << "an eleventh drive";
}

TEST_F(AutoLoginTest, IdNameLengths)
{
    struct Case {
        std::string typed;
        AutoLoginStatus status;
        std::string stored;
    };
    for (const Case& c : std::vector<Case> {
             { "ABC", AutoLoginStatus::Stopped, "" },
             { "ABCD", AutoLoginStatus::Done, "ABCD" },
             { "ABCDEFGHIJKLMNOPQ", AutoLoginStatus::Done, "ABCDEFGHIJKLMNOP" },
             // Four characters of six bytes are enough; a name cut at 16 bytes keeps whole
             // characters (the fifth of these three-byte characters would not fit).
             { "日本", AutoLoginStatus::Stopped, "" },
             { "ドライブ", AutoLoginStatus::Done, "ドライブ" },
             { "ドライブ名前です", AutoLoginStatus::Done, "ドライブ名" },
         }) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(registerAs("DESK-1", c.typed), c.status);
        EXPECT_EQ(idName(), c.stored);
        if (c.status == AutoLoginStatus::Stopped) {
            EXPECT_EQ(lastMessage(), strings::msg::IdNameTooShort);
        }
        if (c.status == AutoLoginStatus::Done) {
            h.ui.answerYesNo(true);
            ASSERT_EQ(autoLogin().deletePc(1), AutoLoginStatus::Done);
        }
    }
}

TEST_F(AutoLoginTest, PageZeroListsSlotThreeFirstAndDeletingTheLastSlotClearsTheIdName)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    ASSERT_EQ(registerAs("DESK-2"), AutoLoginStatus::Done);
    ASSERT_EQ(registerAs("DESK-3"), AutoLoginStatus::Done);
    h.ui.answerYesNo(true);
    ASSERT_EQ(autoLogin().deletePc(1), AutoLoginStatus::Done);
    EXPECT_TRUE(entries.read(1).free()) << "this PC's half went with the slot";
    ASSERT_EQ(registerAs("DESK-4"), AutoLoginStatus::Done) << "slot 1 again, the newest registration";
    const auto rows = autoLogin().registeredPcs();
    ASSERT_TRUE(rows);
    std::vector<int> slots;
    for (const auto& row : *rows)
        slots.push_back(row.slot);
    EXPECT_EQ(slots, (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ(rows->back().pcName, "DESK-4");

    for (int slot : { 1, 2 }) {
        h.ui.answerYesNo(true);
        ASSERT_EQ(autoLogin().deletePc(slot), AutoLoginStatus::Done);
        EXPECT_EQ(idName(), "MYDRIVE");
    }
    h.ui.answerYesNo(true);
    bool cleared = false;
    ASSERT_EQ(autoLogin().deletePc(3, &cleared), AutoLoginStatus::Done);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(idName(), "");
}

// The sheet's Delete buttons with the list as the person left it: without a selected
// row nothing is asked (an unanswered question fails the test) and nothing goes.
TEST_F(AutoLoginTest, SheetDeletesNeedASelectedRow)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    struct Case {
        const char* name;
        bool pcPage;
        bool listEmpty;
        int message;
    };
    for (const Case& c : std::vector<Case> {
             { "pc page, empty list", true, true, strings::msg::NothingRegistered },
             { "pc page, no row selected", true, false, strings::msg::SelectPcName },
             { "drive page, empty list", false, true, strings::msg::NothingRegistered },
             { "drive page, no row selected", false, false, strings::msg::SelectIdName },
         }) {
        SCOPED_TRACE(c.name);
        const AutoLoginStatus status = c.pcPage ? autoLogin().deleteSelectedPc(c.listEmpty, std::nullopt)
                                                : autoLogin().deleteSelectedDrive(c.listEmpty, std::nullopt);
        EXPECT_EQ(status, AutoLoginStatus::Stopped);
        EXPECT_EQ(lastMessage(), c.message);
        auto p12 = h.page(12);
        EXPECT_TRUE(drive::HAP12(p12).firstSlot().inUse());
        EXPECT_FALSE(entries.read(1).free());
    }
}

TEST_F(AutoLoginTest, SheetPcPageShowsTheNamesOrStopsWithoutAUserName)
{
    ASSERT_EQ(registerAs("A-VERY-LONG-COMPUTER-NAME"), AutoLoginStatus::Done);
    const auto page = autoLogin().pcPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->computerName, "A-VERY-LONG-COM") << "at most 15 characters, as the slot keeps it";
    ASSERT_EQ(page->rows.size(), 1u);
    EXPECT_EQ(page->rows.front().pcName, page->computerName);
    EXPECT_EQ(page->idName, "MYDRIVE");

    host().m_userName = "";
    EXPECT_FALSE(autoLogin().pcPage());
    EXPECT_EQ(h.ui.messageTexts().back(), "Error: GetUserName");
}

TEST_F(AutoLoginTest, DeletingADriveOnThePcRemovesItsSlotOnlyWhenTheTimesMatch)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    // Another drive registered this PC earlier in the same slot number: its entry's time differs.
    settings().writeInt("entry1", "time", entries.read(1).time - 100);
    h.ui.answerYesNo(true);
    ASSERT_EQ(autoLogin().deleteDrive(1), AutoLoginStatus::Done);
    EXPECT_TRUE(entries.read(1).free());
    auto p12 = h.page(12);
    EXPECT_TRUE(drive::HAP12(p12).firstSlot().inUse()) << "not this entry's slot";

    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    h.ui.answerYesNo(true);
    ASSERT_EQ(autoLogin().deleteDrive(1), AutoLoginStatus::Done);
    p12 = h.page(12);
    EXPECT_FALSE(drive::HAP12(p12).secondSlot().inUse()) << "its own slot goes";
}

// A deletion whose settings file refuses the write is not reported done: this PC's half
// of the registration (its masked key) would stay behind unsaid.
TEST_F(AutoLoginTest, ADeletionTheSettingsFileRefusesIsTold)
{
    for (const bool pcPage : { true, false }) {
        SCOPED_TRACE(pcPage ? "delete the PC" : "delete the drive");
        ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
        settings().failWrites(true);
        h.ui.answerYesNo(true);
        EXPECT_EQ(pcPage ? autoLogin().deletePc(1) : autoLogin().deleteDrive(1), AutoLoginStatus::Stopped);
        EXPECT_EQ(h.ui.messageTexts().back(), "The settings file could not be written.");
        settings().failWrites(false);
        EXPECT_FALSE(entries.read(1).free()) << "the key is still in the settings";
        ASSERT_TRUE(entries.clear(1));
    }
}

TEST_F(AutoLoginTest, AnIdNameThatCouldNotBeClearedIsNotReportedCleared)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    h.ops.failSaveOf = 13; // where the ID name lives
    h.ui.answerYesNo(true);
    bool cleared = true;
    EXPECT_EQ(autoLogin().deletePc(1, &cleared), AutoLoginStatus::Done);
    EXPECT_FALSE(cleared);
    EXPECT_EQ(h.ui.messageTexts().back(), "SYSTEM-ERROR: SDM_SavePage");
    EXPECT_EQ(idName(), "MYDRIVE");
}

TEST_F(AutoLoginTest, NoPasswordFromARenamedComputerADamagedKeyOrACancelledAttempt)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    const std::string good = entries.read(1).key;

    host().m_computerName = "DESK-1-RENAMED";
    EXPECT_EQ(attempt(), TryAutoLoginResult::NoPassword);
    EXPECT_EQ(h.ui.control(1090).text, "");
    host().m_computerName = "DESK-1";

    for (const std::string& damaged :
        { good.substr(0, 127), "zz" + good.substr(2), good + std::string(72, '0'), std::string() }) {
        SCOPED_TRACE(damaged.size());
        settings().writeString("entry1", "key", damaged);
        EXPECT_EQ(attempt(), TryAutoLoginResult::NoPassword);
        EXPECT_EQ(h.ui.control(1090).text, "");
    }
    settings().writeString("entry1", "key", good);
    EXPECT_EQ(attempt(), TryAutoLoginResult::PasswordPlaced);

    h.state.AutoLoginCancelled = true;
    EXPECT_EQ(attempt(), TryAutoLoginResult::NoPassword) << "Cancel AutoLogin pressed";
    h.state.AutoLoginCancelled = false;

    h.editPage(3, [](drive::ConfigPage& p) {
        p[0] = 3;
        p[1] = 4; // more failures than the limit: locked
    });
    EXPECT_EQ(attempt(), TryAutoLoginResult::NoPassword);
    EXPECT_EQ(lastMessage(), strings::msg::LockedByFailures);
}

TEST_F(AutoLoginTest, TheFormatRemovesTheSlotsTheIdNameAndThisPcsEntries)
{
    ASSERT_EQ(registerAs("DESK-1"), AutoLoginStatus::Done);
    // An entry of another drive stays.
    settings().writeString("entry5", "key", std::string(128, 'b'));
    settings().writeInt("entry5", "time", 12345);
    ASSERT_TRUE(flows::removeDriveAutoLoginSlots(h.flow));
    EXPECT_TRUE(entries.read(1).free());
    EXPECT_FALSE(entries.read(5).free());
    auto p12 = h.page(12);
    auto p13 = h.page(13);
    EXPECT_TRUE(std::all_of(p12.begin(), p12.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_FALSE(drive::HAP13(p13).thirdSlot().inUse());
    EXPECT_FALSE(drive::HAP13(p13).autoLoginIdNameChosen());
}

TEST(AutoLoginNames, UserNameCutNeverSplitsACharacter)
{
    EXPECT_EQ(flows::autoLoginUserName("alice"), "alice");
    EXPECT_EQ(flows::autoLoginUserName("abcdefghijklmnopqr"), "abcdefghijklmnop");
    // 15 ASCII bytes and a two-byte character across bytes 16 and 17: 15 bytes kept.
    EXPECT_EQ(flows::autoLoginUserName("abcdefghijklmno\xc3\xa9x"), "abcdefghijklmno");
    // 14 bytes and a three-byte character (bytes 15..17): 14 kept.
    EXPECT_EQ(flows::autoLoginUserName("abcdefghijklmn\xe6\x97\xa5"), "abcdefghijklmn");
}

TEST(AutoLoginKeyText, OnlyExactlyOneHundredTwentyEightHexDigitsAreAKey)
{
    const std::string digits = "00112233445566778899aabbccddeeff";
    const std::string key = digits + digits + digits + digits;
    const auto parsed = flows::parseAutoLoginKey(key);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[1], 0x11);
    EXPECT_EQ(flows::autoLoginKeyText(*parsed), key);
    EXPECT_TRUE(flows::parseAutoLoginKey("AABB" + key.substr(4))) << "%02x reads upper case too";
    for (const std::string& bad : { key.substr(1), key + "00", "g" + key.substr(1), std::string(200, '1'),
             std::string(), std::string(flows::kVaultKeyMarker) })
        EXPECT_FALSE(flows::parseAutoLoginKey(bad)) << bad;
}

} // namespace
} // namespace kxra::test
