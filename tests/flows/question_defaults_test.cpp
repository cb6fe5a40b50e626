// The answer Enter gives to each question the flows ask: No where yes destroys data
// (the user and the full format, both AutoLogin deletions), so a second Enter after
// the initial password never formats the unit; Yes where nothing is lost.

#include "flow_harness.h"

#include "drive/config_reset.h"
#include "flows/autologin/autologin.h"
#include "flows/autorun/autorun_install.h"
#include "flows/format/user_format_flow.h"
#include "strings/message_ids.h"

#include <gtest/gtest.h>

#include <functional>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Init#2024";

vdrive::CreateOptions driveFor(bool adminKey)
{
    vdrive::CreateOptions o;
    o.initialPassword = kPassword;
    o.firstUseChange = false;
    o.adminKey = adminKey;
    return o;
}

void askFormat(FlowHarness& h)
{
    flows::FormatServices services;
    services.resetConfiguration
        = [&h] { return drive::DevResetUFD(h.drive.context(), h.drive.manageUnit()); };
    flows::UserFormatFlow flow(h.flow, services);
    flow.start();
    h.ui.type(flows::format_control::InitialPassword, kPassword);
    flow.onOk();
}

// A registration of this PC, made through the sheet's way in.
flows::AutoLogin registered(FlowHarness& h, flows::AutoLoginEntries& entries)
{
    h.ui.type(1090, kPassword);
    EXPECT_EQ(flows::Unlock(h.flow, true).outcome, flows::UnlockOutcome::AutoLoginSetup);
    flows::AutoLogin autoLogin(h.flow, entries);
    EXPECT_EQ(autoLogin.registerThisPc("MYDRIVE"), flows::AutoLoginStatus::Done);
    return autoLogin;
}

struct Case {
    const char* name;
    int stringId;
    bool adminKey;
    app::DefaultAnswer expected;
    std::function<void(FlowHarness&)> ask; // runs the flow up to its question
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class QuestionDefault : public ::testing::TestWithParam<Case> { };

TEST_P(QuestionDefault, IsNoWhereYesDestroysData)
{
    const Case& c = GetParam();
    FlowHarness h(driveFor(c.adminKey));
    ASSERT_EQ(h.admit().result.status, flows::FlowStatus::Done);
    h.ui.answerYesNo(false);
    c.ask(h);
    ASSERT_FALSE(h.ui.questions().empty());
    const app::UiMessage& question = h.ui.questions().back();
    EXPECT_EQ(question.stringId, c.stringId);
    EXPECT_EQ(question.defaultAnswer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Flows, QuestionDefault,
    ::testing::Values(
        Case { "user_format", strings::msg::UserFormatQuestion, true, app::DefaultAnswer::No, askFormat },
        Case { "full_format", strings::msg::FullFormatQuestion, false, app::DefaultAnswer::No, askFormat },
        Case { "autologin_delete_pc", strings::msg::DeleteQuestion, true, app::DefaultAnswer::No,
            [](FlowHarness& h) {
                flows::AutoLoginEntries entries(h.drive.services().settings, nullptr);
                registered(h, entries).deletePc(1);
            } },
        Case { "autologin_delete_drive", strings::msg::DeleteQuestion, true, app::DefaultAnswer::No,
            [](FlowHarness& h) {
                flows::AutoLoginEntries entries(h.drive.services().settings, nullptr);
                registered(h, entries).deleteDrive(1);
            } },
        Case { "autorun_install", strings::msg::AutoRunInstallQuestion, true, app::DefaultAnswer::Yes,
            [](FlowHarness& h) {
                flows::OptionPanel panel;
                int widthDelta = 0;
                static_cast<void>(
                    flows::OnAutoRun(h.flow, panel, "/nonexistent/VADEVODO.exe", "", widthDelta));
            } }),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
