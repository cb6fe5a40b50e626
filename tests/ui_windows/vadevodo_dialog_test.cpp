// VADEVODO.exe under Wine against a virtual drive made by kxra-vdrive.exe: the program
// is started as a person starts it (the launcher relocates itself and starts its copy),
// its dialog is found and driven by control ids, and every outcome is judged by what
// the drive's pages and its bus entry say afterwards.

#include "flows/control_ids.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"
#include "ui/password/password_dialog_template.h"
#include "ui_windows/child_process.h"
#include "ui_windows/dialog_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kxra::test::win {
namespace {

namespace control = flows::control;
namespace msg = strings::msg;

constexpr DWORD AdmissionMs = 30000;
constexpr DWORD BoxMs = 15000;

class VadevodoDialog : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure()) // what the screen showed, for the failure's message
            saveWindowPicture(GetDesktopWindow(), buildFolder() + L"tests\\ui_windows-failure.png");
        if (m_copy != 0)
            endProcessById(m_copy);
        // The unlock opened the unit's folder in the file manager.
        if (!m_drive.empty())
            closeFolderWindows((m_drive / L"volume").wstring());
        if (!m_drive.empty())
            runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // A drive made with the options, plugged; VADEVODO.exe started and its dialog found.
    void startOn(const std::vector<std::wstring>& createOptions)
    {
        wchar_t temp[MAX_PATH] {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::filesystem::path(temp) / (L"kxra-vadevodo-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(m_folder / L"vbus");
        SetEnvironmentVariableW(L"KXRA_VBUS", (m_folder / L"vbus").c_str());
        // The program's language: the variable where given, else the system's (English here).
        SetEnvironmentVariableW(L"LANG", m_language.empty() ? nullptr : m_language.c_str());
        m_drive = m_folder / L"drive1";
        std::vector<std::wstring> create { L"create", m_drive.wstring() };
        create.insert(create.end(), createOptions.begin(), createOptions.end());
        const Captured made = runCaptured(L"kxra-vdrive.exe", create);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const Captured plugged = runCaptured(L"kxra-vdrive.exe", { L"plug", m_drive.wstring() });
        ASSERT_EQ(plugged.exitCode, 0) << plugged.output;

        RunningProgram launcher;
        ASSERT_TRUE(launcher.start(L"VADEVODO.exe"));
        DWORD code = 1;
        ASSERT_TRUE(launcher.waitExit(20000, &code));
        EXPECT_EQ(code, 0u) << "the launcher copies itself, starts the copy and ends";
        m_dialog = waitForDialogWith({ control::Status, control::Password, control::Ok }, AdmissionMs);
        ASSERT_NE(m_dialog, nullptr) << "no password dialog (the screen: tests\\ui_windows-failure.png)";
        m_copy = processOf(m_dialog);
        // Admission ends with the layout's growth: from then on the buttons act.
        const TemplateDialog full(buildFolder() + L"VADEVODO.exe", 102);
        ASSERT_NE(full.window(), nullptr);
        m_full = full.windowSize();
        ASSERT_TRUE(
            waitUntil([&] { return windowSize(m_dialog).cy > ui::compactHeight(m_full.cy); }, AdmissionMs))
            << "admission did not end; status: " << controlText(m_dialog, control::Status);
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

    std::string page(int number)
    {
        const Captured shown = runCaptured(
            L"kxra-vdrive.exe", { L"inspect", m_drive.wstring(), L"--page", std::to_wstring(number) });
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        std::string hex = shown.output.substr(0, 1024);
        return hex;
    }
    static int byteOf(const std::string& hex, std::size_t offset)
    {
        return std::stoi(hex.substr(offset * 2, 2), nullptr, 16);
    }
    std::string busEntry()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder / L"vbus")) {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }
        return {};
    }
    bool unitOpen() { return busEntry().find("volume=open") != std::string::npos; }

    // The box the copy shows next: its text is checked against the table's, then answered.
    void expectBox(int stringId, int answerId = IDOK)
    {
        const auto box = waitForMessageBox(m_copy, BoxMs);
        ASSERT_TRUE(box.has_value()) << "no message box for " << stringId;
        EXPECT_EQ(box->text, strings::format(stringId, std::vector<std::string> {}));
        answer(*box, answerId);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
    }

    bool pressUntil(int id, const std::function<bool()>& done)
    {
        for (int tries = 0; tries < 5; ++tries) {
            press(m_dialog, id);
            if (waitUntil(done, 2000))
                return true;
        }
        return false;
    }

    // The next box's text is the table's; answered with OK.
    void expectBoxCaptioned(int stringId)
    {
        const auto box = waitForMessageBox(m_copy, BoxMs);
        ASSERT_TRUE(box.has_value()) << "no message box for " << stringId;
        EXPECT_EQ(box->text, strings::format(stringId, std::vector<std::string> {}));
        answer(*box, IDOK);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
    }

    // After the unlock the dialog is gone and the hidden monitor watches the open unit;
    // its window's close request closes the unit and ends the process with 0.
    void expectMonitorThenClose()
    {
        ASSERT_TRUE(
            waitUntil([&] { return !IsWindow(m_dialog) || !IsWindowVisible(m_dialog); }, AdmissionMs));
        HWND monitor = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (monitor = FindWindowW(nullptr, L"QVX7-PKDmonitor")) != nullptr; }, BoxMs));
        EXPECT_TRUE(unitOpen()) << busEntry();
        EXPECT_TRUE(closeFolderWindows((m_drive / L"volume").wstring(), 20000))
            << "the open unit is shown in the file manager";
        const DWORD process = processOf(monitor);
        EXPECT_EQ(process, m_copy);
        PostMessageW(monitor, WM_CLOSE, 0, 0);
        const HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(WaitForSingleObject(handle, 20000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(handle, &code);
        CloseHandle(handle);
        EXPECT_EQ(code, 0u);
        m_copy = 0;
        EXPECT_FALSE(unitOpen()) << busEntry();
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_drive;
    HWND m_dialog = nullptr;
    DWORD m_copy = 0;
    SIZE m_full {};
    std::wstring m_language;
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
    EXPECT_EQ(byteOf(page(3), 1), 0) << "no failure counted";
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
    EXPECT_EQ(byteOf(page(3), 1), 1);
    EXPECT_FALSE(unitOpen());
    EXPECT_TRUE(IsWindowVisible(m_dialog));

    // The same dialog then takes the right one.
    typeText(m_dialog, control::Password, L"Start-1234");
    press(m_dialog, control::Ok);
    expectMonitorThenClose();
    EXPECT_EQ(byteOf(page(3), 1), 0);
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
    expectBoxCaptioned(msg::PasswordWrong);
    ASSERT_EQ(byteOf(page(3), 1), 1);

    for (const int reply : { IDNO, IDYES }) {
        // A press while the last flow still finishes is not taken: pressed again, as a person would.
        ASSERT_TRUE(pressUntil(
            control::Option, [&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }));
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
            EXPECT_EQ(byteOf(page(3), 1), 1) << "nothing changed";
            EXPECT_TRUE(IsWindowVisible(m_dialog));
        }
    }
    const auto done = waitForMessageBox(m_copy, 60000);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->text, strings::format(msg::UserFormatDone, std::vector<std::string> {}));
    answer(*done, IDOK);
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_copy);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_EQ(code, 0u);
    m_copy = 0;
    EXPECT_EQ(byteOf(page(3), 1), 0) << "the format reset the failure count";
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
    const std::string verifierBefore = page(1).substr(256, 128);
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
    const std::string p1 = page(1);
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
        m_pictures = picturesFolder();
        if (m_pictures.empty())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
    }
    void shoot(HWND window, const std::wstring& name)
    {
        EXPECT_TRUE(savePicture(window, m_pictures, L"vadevodo", m_language, name));
    }
    std::wstring m_pictures;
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
    endProcessById(m_copy);
    m_copy = 0;
    runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);

    startOn({ L"--no-admin-key", L"--hint", L"my hint" });
    shoot(m_dialog, L"register");
    endProcessById(m_copy);
    m_copy = 0;
    runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
    std::filesystem::remove_all(m_folder, ignored);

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
