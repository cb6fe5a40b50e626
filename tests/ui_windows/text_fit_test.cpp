// No text of the desktop program may be cut off. Every dialog template VADEVODO.exe
// carries, in every language it carries it in, is made into a hidden dialog and its texts
// measured in their own fonts; then the program itself is run into each layout, in English
// and in Japanese, and what it shows there is measured the same way, with the title
// against its title bar.

#include "flows/control_ids.h"
#include "ui/password/password_dialog_template.h"
#include "ui_windows/child_process.h"
#include "ui_windows/dialog_driver.h"
#include "ui_windows/text_fit.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

namespace kxra::test::win {
namespace {

namespace control = flows::control;

constexpr DWORD AdmissionMs = 30000;
constexpr DWORD StepMs = 15000;
constexpr int FormatText = 1035; // the explanation of the format window

std::wstring program()
{
    return buildFolder() + L"VADEVODO.exe";
}

std::string lines(const std::vector<std::string>& all)
{
    std::string out;
    for (const std::string& line : all)
        out += "\n  " + line;
    return out;
}

// Every class a template may name exists in this process, as it does in the program.
void registerControlClasses()
{
    INITCOMMONCONTROLSEX classes { sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&classes);
}

// The measure itself, on controls made here in one font: each kind of control just wide
// (or tall) enough for its text, and a few pixels short of it.
class TextFitMeasure : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
        m_window = CreateWindowExW(
            0, L"#32770", L"", WS_POPUP, 0, 0, 800, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, m_font);
        TEXTMETRICW metrics {};
        GetTextMetricsW(dc, &metrics);
        m_lineHeight = metrics.tmHeight;
        m_aveChar = metrics.tmAveCharWidth;
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    void TearDown() override
    {
        DestroyWindow(m_window);
        DeleteObject(m_font);
    }
    int widthOf(const std::wstring& text) const
    {
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, m_font);
        SIZE size {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size.cx;
    }
    HWND add(const wchar_t* kind, DWORD style, const std::wstring& text, RECT at, int id = 100)
    {
        const HWND control = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | style, at.left, at.top,
            at.right - at.left, at.bottom - at.top, m_window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        return control;
    }

    HFONT m_font = nullptr;
    HWND m_window = nullptr;
    int m_lineHeight = 0;
    int m_aveChar = 0;
};

TEST_F(TextFitMeasure, EachKindOfControlAgainstItsRoom)
{
    const std::wstring label = L"Password(confirm)";
    const int w = widthOf(label);
    const int h = m_lineHeight;
    const int edges = 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
    const int box = GetSystemMetrics(SM_CXMENUCHECK) + m_aveChar / 2;
    struct Case {
        const char* name;
        const wchar_t* kind;
        DWORD style;
        std::wstring text;
        int width;
        int height;
        bool clipped;
    };
    const Case cases[] = {
        { "one-line static", L"Static", SS_LEFT | SS_NOPREFIX, label, w, h, false },
        { "one-line static, short", L"Static", SS_LEFT | SS_NOPREFIX, label, w - 2, h, true },
        { "static that does not wrap", L"Static", SS_LEFTNOWORDWRAP, label, w - 2, 3 * h, true },
        { "two lines where two fit", L"Static", SS_LEFT, L"New Password\n(confirm)",
            widthOf(L"New Password") + 1, 2 * h, false },
        { "two lines in one line's height", L"Static", SS_LEFT, L"New Password\n(confirm)",
            widthOf(L"New Password") + 1, 2 * h - 2, true },
        { "a word wider than the static", L"Static", SS_LEFT, L"case-sensitive=yes",
            widthOf(L"case-sensitive"), 4 * h, true },
        { "push button", L"Button", BS_PUSHBUTTON, label, w + edges, h + 2, false },
        { "push button, short", L"Button", BS_PUSHBUTTON, label, w + edges - 2, h + 2, true },
        { "check box", L"Button", BS_AUTOCHECKBOX, label, w + box, h, false },
        { "check box, the box takes its room", L"Button", BS_AUTOCHECKBOX, label, w + 2, h, true },
        { "radio button, short", L"Button", BS_AUTORADIOBUTTON, label, w + box - 2, h, true },
        { "group box", L"Button", BS_GROUPBOX, label, w + 14, 3 * h, false },
        { "group box, title past its frame", L"Button", BS_GROUPBOX, label, w + 4, 3 * h, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND control
            = add(c.kind, WS_VISIBLE | c.style, c.text, RECT { 10, 10, 10 + c.width, 10 + c.height });
        EXPECT_EQ(clippedTexts(m_window, m_window, Controls::All).size(), c.clipped ? 1u : 0u)
            << lines(clippedTexts(m_window, m_window, Controls::All));
        DestroyWindow(control);
    }
}

TEST_F(TextFitMeasure, HiddenControlsWaitForTheLayoutThatShowsThem)
{
    add(L"Static", SS_LEFT, L"Password(confirm)", RECT { 10, 10, 30, 10 + m_lineHeight });
    EXPECT_TRUE(clippedTexts(m_window, m_window, Controls::Shown).empty());
    EXPECT_EQ(clippedTexts(m_window, m_window, Controls::All).size(), 1u);
}

TEST_F(TextFitMeasure, AShownLabelStaysClearOfTheEditBesideIt)
{
    const std::wstring label = L"Password(confirm)";
    const int w = widthOf(label);
    // The label's rectangle reaches under the edit; its text fits the rectangle but runs
    // into the edit. A hidden edit there is no neighbour.
    add(L"Static", WS_VISIBLE | SS_LEFT, label, RECT { 10, 10, 10 + w + 20, 10 + m_lineHeight }, 100);
    const HWND edit
        = add(L"Edit", WS_VISIBLE | WS_BORDER, L"", RECT { 10 + w - 4, 8, 10 + w + 100, 30 }, 101);
    const auto touching = clippedTexts(m_window, m_window, Controls::Shown);
    ASSERT_EQ(touching.size(), 1u);
    EXPECT_NE(touching[0].find("touches 101"), std::string::npos) << touching[0];
    ShowWindow(edit, SW_HIDE);
    EXPECT_TRUE(clippedTexts(m_window, m_window, Controls::Shown).empty());
}

TEST_F(TextFitMeasure, ATitleAgainstItsTitleBar)
{
    const HWND narrow = CreateWindowExW(0, L"#32770", L"REGISTER: Please type Password and Hint.  Ver1.80",
        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 200, 100, nullptr, nullptr, nullptr,
        nullptr);
    const HWND wide = CreateWindowExW(0, L"#32770", L"VADEVODO", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
        400, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(clippedTitle(narrow), "");
    EXPECT_EQ(clippedTitle(wide), "");
    DestroyWindow(narrow);
    DestroyWindow(wide);
}

TEST(TextFitTemplates, EveryTemplateInEveryLanguageHoldsItsOwnTexts)
{
    registerControlClasses();
    const ModuleTemplates templates(program());
    ASSERT_TRUE(templates.loaded());
    ASSERT_FALSE(templates.all().empty());
    bool passwordDialog = false;
    for (const ModuleTemplate& t : templates.all()) {
        SCOPED_TRACE("dialog " + std::to_string(t.id) + " language " + std::to_string(t.language));
        ASSERT_NE(t.dialog, nullptr) << "the template does not make a dialog";
        passwordDialog = passwordDialog || t.id == 102;
        const auto clipped = clippedTexts(t.dialog, t.dialog, Controls::All);
        EXPECT_TRUE(clipped.empty()) << lines(clipped);
        // A page of a property sheet has no title bar of its own.
        if ((GetWindowLongPtrW(t.dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
            const std::string title = clippedTitle(t.dialog);
            EXPECT_TRUE(title.empty()) << title;
        }
    }
    EXPECT_TRUE(passwordDialog) << "the password dialog's template is among them";
    // A template given in several languages is one layout: the same controls in each.
    for (const ModuleTemplate& a : templates.all()) {
        for (const ModuleTemplate& b : templates.all()) {
            if (a.id == b.id && a.dialog != nullptr && b.dialog != nullptr) {
                EXPECT_EQ(a.controlIds, b.controlIds)
                    << "dialog " << a.id << " in languages " << a.language << " and " << b.language;
            }
        }
    }
}

// The program under test, on a drive in the state a layout needs.
class TextFitLayouts : public ::testing::TestWithParam<std::tuple<const char*, const wchar_t*>> {
public:
    void TearDown() override
    {
        if (m_copy != 0)
            endProcessById(m_copy);
        if (!m_drive.empty())
            runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    bool japanese() const { return std::wstring(std::get<1>(GetParam())).starts_with(L"ja"); }

    void startOn(const std::vector<std::wstring>& createOptions)
    {
        wchar_t temp[MAX_PATH] {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::filesystem::path(temp) / (L"kxra-fit-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(m_folder / L"vbus");
        SetEnvironmentVariableW(L"KXRA_VBUS", (m_folder / L"vbus").c_str());
        SetEnvironmentVariableW(L"LANG", std::get<1>(GetParam()));
        m_drive = m_folder / L"drive1";
        std::vector<std::wstring> create { L"create", m_drive.wstring() };
        create.insert(create.end(), createOptions.begin(), createOptions.end());
        const Captured made = runCaptured(L"kxra-vdrive.exe", create);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const Captured plugged = runCaptured(L"kxra-vdrive.exe", { L"plug", m_drive.wstring() });
        ASSERT_EQ(plugged.exitCode, 0) << plugged.output;
        RunningProgram launcher;
        ASSERT_TRUE(launcher.start(L"VADEVODO.exe"));
        ASSERT_TRUE(launcher.waitExit(20000));
        m_dialog = waitForDialogWith({ control::Status, control::Password, control::Ok }, AdmissionMs);
        ASSERT_NE(m_dialog, nullptr);
        m_copy = processOf(m_dialog);
    }
    // Admission has laid the dialog out: it grew past its compact height.
    void waitForLayout()
    {
        const TemplateDialog full(program(), 102);
        const LONG compact = ui::compactHeight(full.windowSize().cy);
        ASSERT_TRUE(waitUntil([&] { return windowSize(m_dialog).cy > compact; }, AdmissionMs))
            << "status: " << controlText(m_dialog, control::Status);
        Sleep(200); // the last texts of the layout
    }
    void answerBox()
    {
        const auto box = waitForMessageBox(m_copy, StepMs);
        ASSERT_TRUE(box.has_value());
        answer(*box, IDOK);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, StepMs));
    }
    // A wrong password typed and OK pressed until the program answers with a box (a press
    // while the last flow still finishes is not taken), the box then answered.
    void typeWrongPassword()
    {
        for (int tries = 0; tries < 5; ++tries) {
            typeText(m_dialog, control::Password, L"Wrong-9999");
            press(m_dialog, control::Ok);
            if (const auto box = waitForMessageBox(m_copy, 3000)) {
                answer(*box, IDOK);
                ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, StepMs));
                return;
            }
        }
        FAIL() << "no answer to a wrong password";
    }
    void pressAndWait(int id, const std::function<bool()>& done)
    {
        press(m_dialog, id);
        ASSERT_TRUE(waitUntil(done, StepMs)) << "after pressing " << id;
        Sleep(200);
    }
    bool widened() const
    {
        const TemplateDialog full(program(), 102);
        return windowSize(m_dialog).cx > ui::compactWidth(full.windowSize().cx);
    }

    // Option, then User Format (Full Format on a drive without administrator key): the
    // format window over the dialog.
    void judgeFormatWindow()
    {
        ASSERT_NO_FATAL_FAILURE(pressAndWait(control::Option, [&] { return widened(); }));
        press(m_dialog, control::UserFormat);
        const HWND format = waitForDialogWith({ FormatText, 1038, 1039 }, StepMs);
        ASSERT_NE(format, nullptr);
        Sleep(200);
        judge(format, "format window");
    }

    // The window measured against the template it was made from, in the program's language.
    void judge(HWND window, const std::string& name)
    {
        SCOPED_TRACE(name);
        registerControlClasses();
        const ModuleTemplates templates(program());
        const ModuleTemplate* made = templates.matching(window, japanese() ? LANG_JAPANESE : LANG_ENGLISH);
        ASSERT_NE(made, nullptr) << "no template with this window's controls";
        const auto clipped = clippedTexts(window, made->dialog, Controls::Shown);
        EXPECT_TRUE(clipped.empty()) << lines(clipped);
        const std::string title = clippedTitle(window);
        EXPECT_TRUE(title.empty()) << title;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_drive;
    HWND m_dialog = nullptr;
    DWORD m_copy = 0;
};

const std::vector<std::wstring> kRegistered { L"--initial-password", L"Start-1234", L"--first-use", L"normal",
    L"--hint", L"my hint", L"--policy", L"8,1,1,1" };

// Each layout is reached as a person reaches it; the password dialog's layouts change
// titles, labels and captions, the format window carries the table's longest texts.
using Reach = std::function<void(TextFitLayouts&)>;
struct Layout {
    const char* name;
    std::vector<std::wstring> createOptions;
    bool firstUseNotice;
    Reach reach; // from the admitted layout to the one judged (may judge more windows)
};

const Layout kLayouts[] = {
    { "register", { L"--no-admin-key", L"--hint", L"my hint", L"--policy", L"8,1,1,1" }, false, {} },
    { "firstUseChange",
        { L"--initial-password", L"Start-1234", L"--first-use", L"change", L"--hint", L"my hint", L"--policy",
            L"8,1,1,1" },
        true, {} },
    { "unlock", kRegistered, false, {} },
    { "changeByButton", kRegistered, false,
        [](TextFitLayouts& t) {
            t.pressAndWait(
                control::ChangeButton, [&] { return controlVisible(t.m_dialog, control::Row4Edit); });
        } },
    { "option", kRegistered, false,
        [](TextFitLayouts& t) { t.pressAndWait(control::Option, [&] { return t.widened(); }); } },
    { "optionAntivirusModel",
        { L"--initial-password", L"Start-1234", L"--first-use", L"normal", L"--model", L"QVX7-PKDLU" }, false,
        [](TextFitLayouts& t) { t.pressAndWait(control::Option, [&] { return t.widened(); }); } },
    { "lockedWithPinBase",
        { L"--initial-password", L"Start-1234", L"--first-use", L"normal", L"--hint", L"my hint",
            L"--fail-limit", L"1", L"--pin-base", L"305419896" },
        false,
        [](TextFitLayouts& t) {
            // The second wrong password locks the drive: 1092 offers the pin-code unlock.
            const std::string before = controlText(t.m_dialog, control::ChangeButton);
            ASSERT_NO_FATAL_FAILURE(t.typeWrongPassword());
            ASSERT_NO_FATAL_FAILURE(t.typeWrongPassword());
            ASSERT_TRUE(
                waitUntil([&] { return controlText(t.m_dialog, control::ChangeButton) != before; }, StepMs));
            Sleep(200);
        } },
    { "userFormat", kRegistered, false, [](TextFitLayouts& t) { t.judgeFormatWindow(); } },
    { "fullFormat", { L"--no-admin-key" }, false, [](TextFitLayouts& t) { t.judgeFormatWindow(); } },
};

const Layout& layoutNamed(const char* name)
{
    for (const Layout& l : kLayouts)
        if (std::string(l.name) == name)
            return l;
    throw std::invalid_argument(name);
}

TEST_P(TextFitLayouts, EveryShownTextFits)
{
    const Layout& layout = layoutNamed(std::get<0>(GetParam()));
    ASSERT_NO_FATAL_FAILURE(startOn(layout.createOptions));
    if (layout.firstUseNotice) {
        ASSERT_NO_FATAL_FAILURE(answerBox());
    }
    ASSERT_NO_FATAL_FAILURE(waitForLayout());
    if (layout.reach) {
        ASSERT_NO_FATAL_FAILURE(layout.reach(*this));
    }
    judge(m_dialog, "password dialog");
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextFitLayouts,
    ::testing::Combine(::testing::Values("register", "firstUseChange", "unlock", "changeByButton", "option",
                           "optionAntivirusModel", "lockedWithPinBase", "userFormat", "fullFormat"),
        ::testing::Values(L"en_US.UTF-8", L"ja_JP.UTF-8")),
    [](const auto& info) {
        return std::string(std::get<0>(info.param))
            + (std::wstring(std::get<1>(info.param)).starts_with(L"ja") ? "_ja" : "_en");
    });

} // namespace
} // namespace kxra::test::win
