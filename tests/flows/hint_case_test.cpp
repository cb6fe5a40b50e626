// On a drive whose passwords are not case-sensitive, a hint that differs from the new
// password only in letter case is the password itself: storing it as the hint would
// put the password in clear into page 1.

#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "strings/message_ids.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

using flows::Layout;
using flows::UnlockOutcome;

struct Case {
    const char* name;
    bool firstUseChange; // the change layout, else the registration
    bool caseInsensitive;
    std::string hint;
    UnlockOutcome outcome;
    int message; // the last message shown; 0: not checked
};

class HintAgainstPassword : public testing::TestWithParam<Case> { };

TEST_P(HintAgainstPassword, RefusedWhenTheDriveWouldTakeItAsThePassword)
{
    const Case& c = GetParam();
    vdrive::CreateOptions options;
    options.caseInsensitive = c.caseInsensitive;
    if (c.firstUseChange) {
        options.initialPassword = "START-123";
        options.firstUseChange = true;
    }
    FlowHarness h(options);
    ASSERT_EQ(h.admit().layout, c.firstUseChange ? Layout::Change : Layout::Register);
    const drive::ConfigPage before = h.page(1);
    const auto result = c.firstUseChange ? h.unlock("START-123", "", "Next-pw45", "Next-pw45", c.hint)
                                         : h.unlock("Next-pw45", "Next-pw45", c.hint);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.message != 0) {
        EXPECT_EQ(h.ui.messageIds().back(), c.message);
    }
    drive::ConfigPage after = h.page(1);
    if (c.outcome == UnlockOutcome::Stopped) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_NE(drive::HAP1(after).hint(), "NEXT-PW45");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HintAgainstPassword,
    testing::Values(Case { "RegisterOtherCaseInsensitive", false, true, "next-PW45", UnlockOutcome::Stopped,
                        strings::msg::HintSameAsPassword },
        Case { "RegisterOtherCaseSensitive", false, false, "next-PW45", UnlockOutcome::Opened, 0 },
        Case { "ChangeOtherCaseInsensitive", true, true, "NEXT-pw45", UnlockOutcome::Stopped,
            strings::msg::NewHintSameAsNewPassword },
        Case { "ChangeSameTextSensitive", true, false, "Next-pw45", UnlockOutcome::Stopped,
            strings::msg::NewHintSameAsNewPassword }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
