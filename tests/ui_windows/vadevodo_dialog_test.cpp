// VADEVODO.exe under Wine against a virtual drive made by kxra-vdrive.exe: the program
// is started as a person starts it (the launcher relocates itself and starts its copy),
// its dialog is found and driven by control ids, and every outcome is judged by what
// the drive's pages and its bus entry say afterwards.

#include "flows/control_ids.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"
#include "ui/password/password_dialog_template.h"
#include "ui_windows/vadevodo_on_drive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace kxra::test::win {
namespace {

namespace control = flows::control;
namespace msg = strings::msg;

class VadevodoDialog : public VadevodoOnDrive {
protected:
    VadevodoDialog()
        : VadevodoOnDrive(L"kxra-vadevodo")
    {
    }

    // A drive made with the options, plugged; VADEVODO.exe started, admission over.
    void startOn(const std::vector<std::wstring>& createOptions)
    {
        ASSERT_NO_FATAL_FAILURE(makeDrive(createOptions));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // Admission ends with the layout's growth: from then on the buttons act.
        waitForAdmission();
    }
    // The window as the layouts leave it: the compact size grown by k / 300 of the full
    // height for each k, one after the other.
    void expectSize(int widthDelta, std::initializer_list<int> ks)
    {
        const SIZE now = windowSize(m_dialog);
        int height = ui::compactHeight(m_full.cy);
        for (int k : ks)
            height += ui::growth(m_full.cy, k);
        EXPECT_EQ(now.cx, ui::compactWidth(m_full.cx) + widthDelta);
        EXPECT_EQ(now.cy, height);
    }
    static int byteOf(const std::string& hex, std::size_t offset)
    {
        return std::stoi(hex.substr(offset * 2, 2), nullptr, 16);
    }
};

TEST_F(VadevodoDialog, RightPasswordOpensTheUnitAndTheMonitorClosesIt)
{
    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"normal" });
    EXPECT_EQ(controlText(m_dialog, control::Title),
        strings::format(msg::UnlockTitle, std::vector<std::string> { "1.80" }));
    expectSize(0, { 160 });
    typeText(m_dialog, control::Password, L"Start-1234");
    press(m_dialog, control::Ok);
    expectMonitorThenClose();
    EXPECT_EQ(byteOf(pageHex(3), 1), 0) << "no failure counted";
}

TEST_F(VadevodoDialog, WrongPasswordIsCountedOnTheDriveAndTheDialogStays)
{
    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"normal", L"--fail-limit", L"5" });
    typeText(m_dialog, control::Password, L"Wrong-9999");
    press(m_dialog, control::Ok);
    const auto box = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, strings::format(msg::PasswordWrong, std::vector<std::string> {}));
    EXPECT_EQ(box->caption, strings::format(msg::FailureCountCaption, std::vector<std::string> { "1" }));
    answer(*box, IDOK);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
    EXPECT_EQ(byteOf(pageHex(3), 1), 1);
    EXPECT_FALSE(unitOpen());
    EXPECT_TRUE(IsWindowVisible(m_dialog));

    // The same dialog then takes the right one.
    typeText(m_dialog, control::Password, L"Start-1234");
    press(m_dialog, control::Ok);
    expectMonitorThenClose();
    EXPECT_EQ(byteOf(pageHex(3), 1), 0);
}

TEST_F(VadevodoDialog, OptionWidensToTheSecondColumnAndFoldsBack)
{
    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"normal" });
    const int panel = m_full.cx * 140 / 590;
    press(m_dialog, control::Option);
    ASSERT_TRUE(waitUntil([&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }, BoxMs));
    expectSize(panel, { 160 });
    for (int id : { control::AutoRun, control::UserFormat })
        EXPECT_TRUE(controlVisible(m_dialog, id) && controlEnabled(m_dialog, id)) << id;
    press(m_dialog, control::Option);
    ASSERT_TRUE(waitUntil([&] { return windowSize(m_dialog).cx == ui::compactWidth(m_full.cx); }, BoxMs));
    expectSize(0, { 160 });
}

// The format question defaults to No; No leaves the drive as it was, Yes formats it and
// the program ends with 0.
TEST_F(VadevodoDialog, UserFormatAnsweredNoThenYes)
{
    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"normal", L"--fail-limit", L"5" });
    typeText(m_dialog, control::Password, L"Wrong-9999");
    press(m_dialog, control::Ok);
    expectBox(msg::PasswordWrong);
    ASSERT_EQ(byteOf(pageHex(3), 1), 1);

    for (const int reply : { IDNO, IDYES }) {
        // A press while the last flow still finishes is not taken: pressed again, as a person would.
        ASSERT_TRUE(pressUntil(m_dialog, control::Option,
            [&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }));
        EXPECT_TRUE(controlEnabled(m_dialog, control::UserFormat));
        press(m_dialog, control::UserFormat);
        const HWND format = waitForDialogWith({ 1035, 1038, 1039 }, BoxMs);
        ASSERT_NE(format, nullptr) << "no format window";
        expectSize(0, { 160 }); // the panel folded first
        typeText(format, 1038, L"Start-1234");
        press(format, IDOK);
        const auto question = waitForMessageBox(m_copy, BoxMs);
        ASSERT_TRUE(question.has_value());
        EXPECT_EQ(question->text, strings::format(msg::UserFormatQuestion, std::vector<std::string> {}));
        EXPECT_TRUE(question->yesNo);
        EXPECT_EQ(question->defaultId, IDNO) << "a question that deletes the files defaults to No";
        answer(*question, reply);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(question->window); }, BoxMs));
        if (reply == IDNO) {
            ASSERT_TRUE(waitUntil([&] { return !IsWindow(format); }, BoxMs));
            EXPECT_EQ(byteOf(pageHex(3), 1), 1) << "nothing changed";
            EXPECT_TRUE(IsWindowVisible(m_dialog));
        }
    }
    const auto done = waitForMessageBox(m_copy, 60000);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->text, strings::format(msg::UserFormatDone, std::vector<std::string> {}));
    answer(*done, IDOK);
    EXPECT_EQ(waitForCopyToEnd(), 0u);
    EXPECT_EQ(byteOf(pageHex(3), 1), 0) << "the format reset the failure count";
}

// The template as the program carries it: every control where the layouts expect it.
TEST(VadevodoTemplate, ControlsSitAtTheirDialogUnits)
{
    const TemplateDialog dialog(buildFolder() + L"VADEVODO.exe", 102);
    ASSERT_NE(dialog.window(), nullptr);
    for (const ui::ControlTemplate& t : ui::kPasswordDialogTemplate) {
        const HWND item = GetDlgItem(dialog.window(), t.id);
        ASSERT_NE(item, nullptr) << t.id;
        // Place and size are mapped one by one, as the dialog manager does.
        RECT mapped { t.x, t.y, t.width, t.height };
        MapDialogRect(dialog.window(), &mapped);
        const RECT expected { mapped.left, mapped.top, mapped.left + mapped.right,
            mapped.top + mapped.bottom };
        RECT actual {};
        GetWindowRect(item, &actual);
        MapWindowPoints(nullptr, dialog.window(), reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, expected.left) << t.id;
        EXPECT_EQ(actual.top, expected.top) << t.id;
        EXPECT_EQ(actual.right, expected.right) << t.id;
        EXPECT_EQ(actual.bottom, expected.bottom) << t.id;
        const LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
        if (t.kind == ui::ControlKind::DefaultButton) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_DEFPUSHBUTTON) << t.id;
        }
        if (t.kind == ui::ControlKind::CheckBox) {
            EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX) << t.id;
        }
    }
    RECT client {};
    GetClientRect(dialog.window(), &client);
    RECT units { 0, 0, ui::kTemplateWidth, ui::kTemplateHeight };
    MapDialogRect(dialog.window(), &units);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
}

// Registration and the changes end like an unlock, with a new verifier in page 1.
struct NewPasswordCase {
    const char* name;
    std::vector<std::wstring> createOptions;
    int firstBox; // shown before the layout (the first-use notice), 0: none
    bool pressChangeButton; // the user asks for the change layout with 1092
    std::vector<std::pair<int, std::wstring>> edits;
    int doneBox;
    friend void PrintTo(const NewPasswordCase& c, std::ostream* out) { *out << c.name; }
};

class VadevodoNewPassword : public VadevodoDialog, public ::testing::WithParamInterface<NewPasswordCase> { };

TEST_P(VadevodoNewPassword, TheDriveTakesTheNewPassword)
{
    const NewPasswordCase& c = GetParam();
    startOn(c.createOptions);
    if (c.firstBox != 0)
        expectBox(c.firstBox);
    const std::string verifierBefore = pageHex(1).substr(256, 128);
    if (c.pressChangeButton) {
        press(m_dialog, control::ChangeButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                return windowSize(m_dialog).cy > ui::compactHeight(m_full.cy) + ui::growth(m_full.cy, 160);
            },
            BoxMs));
        expectSize(0, { 160, 70 }); // the change rows
        EXPECT_TRUE(controlVisible(m_dialog, control::Row4Edit));
    }
    for (const auto& [id, text] : c.edits) {
        ASSERT_TRUE(controlVisible(m_dialog, id)) << id;
        typeText(m_dialog, id, text);
    }
    press(m_dialog, control::Ok);
    expectBox(c.doneBox);
    expectMonitorThenClose();
    const std::string p1 = pageHex(1);
    EXPECT_NE(p1.substr(256, 128), verifierBefore);
    EXPECT_NE(p1.substr(256, 128), std::string(128, '0'));
    EXPECT_EQ(byteOf(p1, 192), 0) << "no change demanded any more";
}

INSTANTIATE_TEST_SUITE_P(Cases, VadevodoNewPassword,
    ::testing::Values(NewPasswordCase { "Register", { L"--no-admin-key" }, 0, false,
                          { { control::Password, L"Abcd-1234" }, { control::Row2Edit, L"Abcd-1234" } },
                          msg::PasswordRegistered },
        NewPasswordCase { "DemandedAtFirstUse",
            { L"--initial-password", L"Start-1234", L"--first-use", L"change" }, msg::FirstUseChangeNotice,
            false,
            { { control::Password, L"Start-1234" }, { control::Row3Edit, L"Next-5678" },
                { control::Row4Edit, L"Next-5678" } },
            msg::PasswordChanged },
        NewPasswordCase { "AskedWithTheChangeButton",
            { L"--initial-password", L"Start-1234", L"--first-use", L"normal" }, 0, true,
            { { control::Password, L"Start-1234" }, { control::Row3Edit, L"Next-5678" },
                { control::Row4Edit, L"Next-5678" } },
            msg::PasswordChanged }),
    [](const ::testing::TestParamInfo<NewPasswordCase>& info) { return std::string(info.param.name); });

// Pictures of the layouts and boxes in both languages, for a person to look at: written
// only when KXRA_PICTURES names a folder (scripts/screenshots-windows).
class VadevodoPictures : public VadevodoDialog, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        if (!picturesWanted())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
    }
};

TEST_P(VadevodoPictures, EveryLayout)
{
    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"normal", L"--hint", L"my hint",
        L"--fail-limit", L"5" });
    shoot(m_dialog, L"unlock");
    press(m_dialog, control::Option);
    ASSERT_TRUE(waitUntil([&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }, BoxMs));
    shoot(m_dialog, L"option");
    press(m_dialog, control::Option);
    ASSERT_TRUE(waitUntil([&] { return windowSize(m_dialog).cx == ui::compactWidth(m_full.cx); }, BoxMs));
    press(m_dialog, control::ChangeButton);
    ASSERT_TRUE(waitUntil([&] { return controlVisible(m_dialog, control::Row4Edit); }, BoxMs));
    shoot(m_dialog, L"change");
    press(m_dialog, control::ChangeButton);
    ASSERT_TRUE(waitUntil([&] { return !controlVisible(m_dialog, control::Row4Edit); }, BoxMs));
    typeText(m_dialog, control::Password, L"Wrong-9999");
    press(m_dialog, control::Ok);
    const auto box = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(box.has_value());
    shoot(box->window, L"wrong-password");
    answer(*box, IDOK);
    startOver();

    startOn({ L"--no-admin-key", L"--hint", L"my hint" });
    shoot(m_dialog, L"register");
    startOver();

    startOn({ L"--initial-password", L"Start-1234", L"--first-use", L"change", L"--hint", L"my hint" });
    const auto notice = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(notice.has_value());
    shoot(notice->window, L"first-use-notice");
    answer(*notice, IDOK);
    Sleep(300);
    shoot(m_dialog, L"first-use-change");
}

INSTANTIATE_TEST_SUITE_P(Languages, VadevodoPictures, ::testing::Values(L"en_US.UTF-8", L"ja_JP.UTF-8"));

} // namespace
} // namespace kxra::test::win
