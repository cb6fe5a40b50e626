#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "flows/password/change_password.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

using flows::Layout;
using flows::UnlockOutcome;

std::array<std::uint8_t, 16> block(const std::string& text)
{
    std::array<std::uint8_t, 16> b {};
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

vdrive::CreateOptions firstUse(const std::string& password)
{
    vdrive::CreateOptions o;
    o.initialPassword = password;
    o.firstUseChange = true;
    return o;
}

TEST(Registration, NewDriveTakesThePasswordAndOpens)
{
    FlowHarness h;
    ASSERT_EQ(h.admit().layout, Layout::Register);
    // Register layout: 1090 password, 1110 confirmation, 1087 hint.
    const auto result = h.unlock("First-pw1", "First-pw1", "my hint");
    ASSERT_EQ(result.outcome, UnlockOutcome::Opened);
    EXPECT_EQ(h.userAreaPassword(), block("First-pw1"));
    EXPECT_TRUE(h.userAreaOpen());
    drive::ConfigPage p1 = h.page(1);
    EXPECT_TRUE(drive::HAP1(p1).hasPassword());
    EXPECT_EQ(drive::HAP1(p1).firstUseState(), 0);
    EXPECT_EQ(drive::HAP1(p1).hint(), "my hint");
    EXPECT_EQ(h.loggedEvents(), std::vector<int> { 4 });
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::PasswordRegistered);
}

TEST(Registration, RefusalsLeaveTheDriveAsItWas)
{
    struct Case {
        const char* name;
        std::string password, confirm, hint;
        int message;
    };
    const Case cases[] = {
        { "empty", "", "", "", strings::msg::NoPassword },
        { "control character", "Bad\tpw12", "Bad\tpw12", "", strings::msg::PasswordCharacters },
        { "confirmation differs", "First-pw1", "First-pw2", "", strings::msg::PasswordConfirmDiffers },
        { "hint equals password", "First-pw1", "First-pw1", "First-pw1", strings::msg::HintSameAsPassword },
        { "too short", "ab1", "ab1", "", strings::msg::PolicyNeedsLength },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness h;
        ASSERT_EQ(h.admit().layout, Layout::Register);
        const drive::ConfigPage before = h.page(1);
        EXPECT_EQ(h.unlock(c.password, c.confirm, c.hint).outcome, UnlockOutcome::Stopped);
        EXPECT_EQ(h.ui.messageIds().back(), c.message);
        EXPECT_EQ(h.page(1), before);
        EXPECT_EQ(h.userAreaPassword(), vdrive::kTemporaryPassword);
    }
}

// Without an administrator key there is no history and no password record; the
// registration must still work (a zero modulus would make the history fail).
TEST(Registration, DriveWithoutAdministratorKey)
{
    vdrive::CreateOptions o;
    o.adminKey = false;
    o.validityDays = 30;
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, Layout::Register);
    ASSERT_EQ(h.unlock("First-pw1", "First-pw1", "").outcome, UnlockOutcome::Opened);
    EXPECT_EQ(h.page(14), drive::ConfigPage {});
    drive::ConfigPage p2 = h.page(2);
    EXPECT_EQ(drive::HAP2(p2).passwordRecord(), drive::BigNumberBytes {});
    drive::ConfigPage p3 = h.page(3);
    EXPECT_NE(drive::HAP3(p3).lastPasswordChange(), 0u) << "the validity period starts";
}

TEST(Change, FirstUseChangeOpensWithTheNewPassword)
{
    FlowHarness h(firstUse("Start-123"));
    ASSERT_EQ(h.admit().layout, Layout::Change);
    // Change layout: 1090 current, 1087 new, 1088 confirmation, 1089 new hint.
    const auto result = h.unlock("Start-123", "", "Next-456", "Next-456", "");
    ASSERT_EQ(result.outcome, UnlockOutcome::Opened);
    EXPECT_EQ(h.userAreaPassword(), block("Next-456"));
    EXPECT_EQ(h.loggedEvents(), std::vector<int> { 3 });
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::PasswordChanged);
    drive::ConfigPage p1 = h.page(1);
    EXPECT_EQ(drive::HAP1(p1).firstUseState(), 0);
}

TEST(Change, SamePasswordRefusedInChangeWording)
{
    FlowHarness h(firstUse("Start-123"));
    ASSERT_EQ(h.admit().layout, Layout::Change);
    EXPECT_EQ(h.unlock("Start-123", "", "Start-123", "Start-123", "").outcome, UnlockOutcome::Stopped);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::NewPasswordSameAsOld);
    EXPECT_EQ(h.unlock("Start-123", "", "Next-456", "Next-457", "").outcome, UnlockOutcome::Stopped);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::NewPasswordConfirmDiffers);
    EXPECT_EQ(h.ui.focus(), 1087);
}

// The drive fails the change of the area password after the pages were written:
// when the area still takes the old password, the pages go back to what they were
// and the old password still opens the drive; when the change was made and only its
// answer lost, the new password stands.
TEST(Change, FailedAreaChangeLeavesAWorkingPassword)
{
    struct Case {
        const char* fault;
        int times; // changes in a row that meet it
        bool changed;
    };
    // A failure that passes is sent again; a lost reply is found out by the probe.
    const Case cases[] = { { "fail", 2, false }, { "fail", 1, true }, { "drop", 1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " x" + std::to_string(c.times));
        FlowHarness h(firstUse("Start-123"));
        ASSERT_EQ(h.admit().layout, Layout::Change);
        const drive::ConfigPage p1 = h.page(1), p2 = h.page(2), p13 = h.page(13);
        h.ops.faultAtChange = c.fault;
        h.ops.changeFaults = c.times;
        const auto result = h.unlock("Start-123", "", "Next-456", "Next-456", "");
        if (!c.changed) {
            EXPECT_EQ(result.outcome, UnlockOutcome::Stopped);
            ASSERT_GE(h.ui.messageTexts().size(), 2u);
            EXPECT_EQ(h.ui.messageTexts()[h.ui.messageTexts().size() - 2],
                "SYSTEM-ERROR: SDM_ChangePrivateAreaPassword");
            EXPECT_EQ(h.ui.messageTexts().back(),
                "The password was not changed: the previous password still applies.");
            EXPECT_EQ(h.page(1), p1);
            EXPECT_EQ(h.page(2), p2);
            EXPECT_EQ(h.page(13), p13);
            EXPECT_EQ(h.userAreaPassword(), block("Start-123"));
            EXPECT_FALSE(h.userAreaOpen()) << "the probe closed the area again";
            // The old password works on the next try.
            EXPECT_EQ(h.unlock("Start-123", "", "Next-456", "Next-456", "").outcome, UnlockOutcome::Opened);
        } else {
            EXPECT_EQ(result.outcome, UnlockOutcome::Opened);
        }
        EXPECT_EQ(h.userAreaPassword(), block("Next-456"));
    }
}

TEST(Change, ExpiredPasswordGoesToTheHistory)
{
    vdrive::CreateOptions o;
    o.initialPassword = "Old-pass1";
    o.firstUseChange = false;
    o.validityDays = 30;
    o.now = daysFromClockStart(-40);
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, Layout::Change);
    EXPECT_TRUE(h.flow.facts.PasswordExpired);
    ASSERT_EQ(h.unlock("Old-pass1", "", "New-pass2", "New-pass2", "").outcome, UnlockOutcome::Opened);
    drive::ConfigPage p3 = h.page(3);
    EXPECT_EQ(drive::HAP3(p3).historySlotRaw(), 1);
    EXPECT_GE(drive::HAP3(p3).lastPasswordChange(), daysFromClockStart(0)) << "the period starts again";

    // 40 days later the new password has expired too; the old one is refused.
    h.drive.clock().advanceMs(40ull * 86400 * 1000);
    h.state.SessionReady = false;
    ASSERT_EQ(h.admit().layout, Layout::Change);
    EXPECT_EQ(h.unlock("New-pass2", "", "Old-pass1", "Old-pass1", "").outcome, UnlockOutcome::Stopped);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::PasswordUsedBefore);
    EXPECT_EQ(h.userAreaPassword(), block("New-pass2"));
}

TEST(Change, PolicyRulesInOrder)
{
    vdrive::CreateOptions o = firstUse("Start-123");
    o.minLength = 4;
    o.minLetters = 1;
    o.minDigits = 1;
    o.minSymbols = 1;
    struct Case {
        const char* password;
        int message;
    };
    const Case cases[]
        = { { "a1-", strings::msg::PolicyNeedsLength }, { "  12", strings::msg::PolicyNeedsLetters },
              { "abc-", strings::msg::PolicyNeedsDigits }, { "abc1", strings::msg::PolicyNeedsSymbols } };
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, Layout::Change);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(h.unlock("Start-123", "", c.password, c.password, "").outcome, UnlockOutcome::Stopped);
        EXPECT_EQ(h.ui.messageIds().back(), c.message);
        EXPECT_EQ(h.ui.messages().back().args.at(0), strings::format(strings::msg::NewPrefix, {}));
    }
    EXPECT_EQ(h.unlock("Start-123", "", "ab1-", "ab1-", "").outcome, UnlockOutcome::Opened);
}

} // namespace
} // namespace kxra::test

#include "flows/password/change_button.h"

namespace kxra::test {
namespace {

TEST(ChangeButton, TogglesTheChangeLayoutOrOffersThePinUnlock)
{
    vdrive::CreateOptions o;
    o.initialPassword.emplace("Start-123");
    o.firstUseChange = false;
    o.pinBase = 0x2468;
    o.failLimit = 1;
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, Layout::Unlock);
    const std::string unlockTitle = h.flow.facts.Title;

    EXPECT_EQ(flows::OnChangeButton(h.flow), flows::ChangeButtonAction::EnteredChange);
    EXPECT_TRUE(h.flow.facts.ChangeMode);
    EXPECT_TRUE(h.ui.control(1087).visible);
    EXPECT_EQ(h.ui.control(1092).text, strings::format(strings::msg::BackCaption, {}));
    EXPECT_EQ(flows::OnChangeButton(h.flow), flows::ChangeButtonAction::LeftChange);
    EXPECT_FALSE(h.ui.control(1087).visible);
    EXPECT_EQ(h.flow.facts.Title, unlockTitle);

    // A change the user asked for ends like a demanded one.
    EXPECT_EQ(flows::OnChangeButton(h.flow), flows::ChangeButtonAction::EnteredChange);
    EXPECT_EQ(h.unlock("Start-123", "", "Other-789", "Other-789", "").outcome, UnlockOutcome::Opened);
    EXPECT_EQ(h.userAreaPassword(), block("Other-789"));
    EXPECT_EQ(h.loggedEvents(), std::vector<int> { 3 });

    // Opening cleared SessionReady until the monitor takes over: the button waits.
    EXPECT_EQ(flows::OnChangeButton(h.flow), flows::ChangeButtonAction::NotReady);
    h.state.SessionReady = true;
    // Locked with a pin base: the button leads to the pin-code unlock.
    h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setFailureCount(2); });
    EXPECT_EQ(flows::OnChangeButton(h.flow), flows::ChangeButtonAction::PinUnlock);
}

} // namespace
} // namespace kxra::test
