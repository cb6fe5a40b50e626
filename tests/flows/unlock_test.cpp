#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxra::test {
namespace {

using flows::FlowStatus;
using flows::Layout;
using flows::UnlockOutcome;

vdrive::CreateOptions registered(const std::string& password, int failLimit = 10)
{
    vdrive::CreateOptions o;
    o.initialPassword = password;
    o.firstUseChange = false;
    o.failLimit = failLimit;
    return o;
}

TEST(Unlock, RightPasswordOpensTheUserUnitAndLogsIt)
{
    FlowHarness h(registered("Right-pw1"));
    h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setFailureCount(2); }); // two failures before
    ASSERT_EQ(h.admit().layout, Layout::Unlock);
    const auto result = h.unlock("Right-pw1");
    ASSERT_EQ(result.outcome, UnlockOutcome::Opened);
    EXPECT_TRUE(h.userAreaOpen());
    EXPECT_EQ(h.state.UserMountPoint, h.drive.paths().volume().string());
    EXPECT_EQ(h.page(3)[1], 0) << "the count is reset";
    EXPECT_EQ(h.loggedEvents(), std::vector<int> { 2 });
    ASSERT_EQ(h.drive.services().processes.opened().size(), 1u);
    EXPECT_EQ(h.drive.services().processes.opened()[0], h.drive.paths().volume().string());
}

// Wrong passwords against a limit: the count, the caption and the message of each
// attempt, then the lock, and an attempt on the locked drive that counts nothing.
TEST(Unlock, FailureLimitCountsThenLocks)
{
    struct Step {
        int count;
        int message;
        UnlockOutcome outcome;
    };
    struct Case {
        int limit;
        bool formatFlag;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { 3, false,
            { { 1, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 2, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 3, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 4, strings::msg::LockedByFailures, UnlockOutcome::Locked },
                { 4, strings::msg::LockedByFailures, UnlockOutcome::Locked } } },
        { 3, true,
            { { 1, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 2, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 3, strings::msg::PasswordWrongFormatNext, UnlockOutcome::WrongPassword },
                { 4, strings::msg::LockedByFailures, UnlockOutcome::Locked } } },
        { 0, false,
            { { 0, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 0, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 0, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 0, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword },
                { 0, strings::msg::PasswordWrong, UnlockOutcome::WrongPassword } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + (c.formatFlag ? " with format flag" : ""));
        FlowHarness h(registered("Right-pw1", c.limit));
        if (c.formatFlag)
            h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setFormatAtFailureLimit(true); });
        ASSERT_EQ(h.admit().layout, Layout::Unlock);
        std::size_t events = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("attempt " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            const std::size_t shown = h.ui.messages().size();
            const auto result = h.unlock("Wrong-pw" + std::to_string(i));
            EXPECT_EQ(result.outcome, step.outcome);
            EXPECT_EQ(h.page(3)[1], step.count);
            ASSERT_EQ(h.ui.messages().size(), shown + 1);
            const auto& message = h.ui.messages().back();
            EXPECT_EQ(message.stringId, step.message);
            if (step.message == strings::msg::LockedByFailures)
                EXPECT_EQ(message.caption, strings::format(strings::msg::LockedCaption, {}));
            else if (c.limit != 0)
                EXPECT_EQ(message.caption,
                    strings::format(strings::msg::FailureCountCaption, { std::to_string(step.count) }));
            else
                EXPECT_EQ(message.caption, "");
            const bool refusedAtOnce = i > 0 && c.steps[i - 1].outcome == UnlockOutcome::Locked;
            if (!refusedAtOnce)
                events += step.outcome == UnlockOutcome::Locked ? 3 : 2;
            EXPECT_EQ(h.loggedEvents().size(), events);
        }
        EXPECT_FALSE(h.userAreaOpen());
    }
}

TEST(Unlock, FailureCountStopsAt255)
{
    FlowHarness h(registered("Right-pw1", 255));
    h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setFailureCount(255); });
    ASSERT_EQ(h.admit().layout, Layout::Unlock);
    EXPECT_EQ(h.unlock("Wrong-pw").outcome, UnlockOutcome::WrongPassword);
    EXPECT_EQ(h.page(3)[1], 255) << "a wrap to 0 would unlock the counting";
}

TEST(Unlock, DriveWithoutCaseSensitivityFoldsLettersOnly)
{
    vdrive::CreateOptions o = registered("KEY[1]x");
    o.caseInsensitive = true;
    struct Case {
        const char* typed;
        UnlockOutcome outcome;
    };
    // "{" and "}" are "[" and "]" plus 32: folding them like letters would be wrong.
    const Case cases[] = { { "key[1]x", UnlockOutcome::Opened }, { "KEY{1}X", UnlockOutcome::WrongPassword },
        { "Key[1]X", UnlockOutcome::Opened } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FlowHarness h(o);
        ASSERT_EQ(h.admit().layout, Layout::Unlock);
        EXPECT_EQ(h.unlock(c.typed).outcome, c.outcome);
    }
}

TEST(Unlock, OpenFailureAfterTheVerifierMatchedIsReported)
{
    // A lost reply is found by asking the area, a failed command is tried once more; a
    // drive gone at the open is reported and nothing counts as opened.
    struct Case {
        const char* fault;
        UnlockOutcome outcome;
    };
    const Case cases[] = { { "drop", UnlockOutcome::Opened }, { "fail", UnlockOutcome::Opened },
        { "unplug", UnlockOutcome::Stopped } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        FlowHarness h(registered("Right-pw1"));
        ASSERT_EQ(h.admit().layout, Layout::Unlock);
        h.ops.faultAtOpen = c.fault;
        EXPECT_EQ(h.unlock("Right-pw1").outcome, c.outcome);
        if (c.outcome == UnlockOutcome::Opened) {
            EXPECT_EQ(h.loggedEvents(), std::vector<int> { 2 });
            continue;
        }
        EXPECT_EQ(h.ui.messageTexts(), std::vector<std::string> { "SYSTEM-ERROR: SDM_OpenPrivate" });
        ASSERT_TRUE(h.drive.plug());
        EXPECT_TRUE(h.loggedEvents().empty()) << "no success event";
        EXPECT_TRUE(h.drive.services().processes.opened().empty());
        EXPECT_TRUE(h.state.SessionReady.load()) << "the user may try again";
    }
}

TEST(Unlock, PageTamperedAfterAdmissionIsRefused)
{
    FlowHarness h(registered("Right-pw1"));
    ASSERT_EQ(h.admit().layout, Layout::Unlock);
    h.editPage(1, [](drive::ConfigPage& p) {
        drive::HAP1(p).setFirstUseState(1); // first-use state changed behind us
    });
    const auto count = h.page(3)[1];
    EXPECT_EQ(h.unlock("Right-pw1").outcome, UnlockOutcome::Stopped);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::NotTheFirstDrive);
    EXPECT_EQ(h.page(3)[1], count);
    EXPECT_FALSE(h.userAreaOpen());
}

TEST(Unlock, DriveUnpluggedAfterAdmission)
{
    FlowHarness h(registered("Right-pw1"));
    ASSERT_EQ(h.admit().layout, Layout::Unlock);
    ASSERT_TRUE(h.drive.unplug());
    EXPECT_EQ(h.unlock("Right-pw1").outcome, UnlockOutcome::NotReady);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::IdentityNotConnected);
    ASSERT_TRUE(h.drive.plug());
    EXPECT_FALSE(h.userAreaOpen());
    EXPECT_EQ(h.page(3)[1], 0);
}

} // namespace
} // namespace kxra::test
