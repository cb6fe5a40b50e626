// AutoLogin in VADEVODO.exe under Wine against a virtual drive made by kxra-vdrive.exe:
// the password dialog opens the AutoLogin sheet after the right password with "AutoLogin
// setup" ticked, the sheet registers this PC and deletes registrations, and the next start
// of the program opens the drive by itself unless "Cancel AutoLogin" is pressed. Outcomes
// are judged by the drive's pages (kxra-vdrive inspect) and this user's registry.

#include "flows/autologin/autologin.h"
#include "flows/control_ids.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"
#include "ui/password/password_dialog_template.h"
#include "ui_windows/child_process.h"
#include "ui_windows/dialog_driver.h"
#include "ui_windows/sheet_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kxra::test::win {
namespace {

namespace control = flows::control;
namespace sheet = flows::autologin_control;
namespace msg = strings::msg;

constexpr DWORD AdmissionMs = 30000;
constexpr DWORD BoxMs = 15000;
constexpr const wchar_t* Password = L"Start-1234";
// Where the program keeps its settings and sealed AutoLogin keys for this user.
constexpr const wchar_t* SettingsKey = L"Software\\Kestrel\\ ";
constexpr const wchar_t* VaultKey = L"Software\\Kestrel\\kxra AutoLogin";

std::string text(int id, std::vector<std::string> args = {})
{
    return strings::format(id, args);
}

// A value of the program's registry section "entry<n>" ("" when there is none).
std::string entryValue(int n, const wchar_t* name)
{
    const std::wstring key = std::wstring(SettingsKey) + L"\\entry" + std::to_wstring(n);
    wchar_t value[512] {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size)
        != ERROR_SUCCESS)
        return {};
    std::string narrow;
    for (const wchar_t* c = value; *c != 0; ++c)
        narrow.push_back(static_cast<char>(*c));
    return narrow;
}

// The registrations of earlier tests are gone, on this PC's side.
void forgetRegistrations()
{
    for (int n = 1; n <= flows::kAutoLoginEntryCount; ++n)
        RegDeleteTreeW(
            HKEY_CURRENT_USER, (std::wstring(SettingsKey) + L"\\entry" + std::to_wstring(n)).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, VaultKey);
}

class VadevodoAutoLogin : public ::testing::Test {
protected:
    void SetUp() override { forgetRegistrations(); }

    void TearDown() override
    {
        if (HasFailure())
            saveWindowPicture(GetDesktopWindow(), buildFolder() + L"tests\\ui_windows-autologin-failure.png");
        endCopy();
        if (!m_drive.empty()) {
            closeFolderWindows((m_drive / L"volume").wstring());
            runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        forgetRegistrations();
    }

    // A drive with a password, plugged.
    void makeDrive()
    {
        wchar_t temp[MAX_PATH] {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::filesystem::path(temp) / (L"kxra-autologin-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(m_folder / L"vbus");
        SetEnvironmentVariableW(L"KXRA_VBUS", (m_folder / L"vbus").c_str());
        SetEnvironmentVariableW(L"LANG", m_language.empty() ? nullptr : m_language.c_str());
        m_drive = m_folder / L"drive1";
        const Captured made = runCaptured(L"kxra-vdrive.exe",
            { L"create", m_drive.wstring(), L"--initial-password", Password, L"--first-use", L"normal" });
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const Captured plugged = runCaptured(L"kxra-vdrive.exe", { L"plug", m_drive.wstring() });
        ASSERT_EQ(plugged.exitCode, 0) << plugged.output;
    }

    // VADEVODO.exe started as a person starts it; its dialog found, admission still running.
    void startProgram()
    {
        RunningProgram launcher;
        ASSERT_TRUE(launcher.start(L"VADEVODO.exe"));
        DWORD code = 1;
        ASSERT_TRUE(launcher.waitExit(20000, &code));
        EXPECT_EQ(code, 0u);
        m_dialog = waitForDialogWith({ control::Status, control::Password, control::Ok }, AdmissionMs);
        ASSERT_NE(m_dialog, nullptr) << "no password dialog";
        m_copy = processOf(m_dialog);
        const TemplateDialog full(buildFolder() + L"VADEVODO.exe", 102);
        ASSERT_NE(full.window(), nullptr);
        m_full = full.windowSize();
    }
    // The unlock layout is shown (the window grew from its start-up size).
    void waitForUnlockLayout()
    {
        ASSERT_TRUE(
            waitUntil([&] { return windowSize(m_dialog).cy > ui::compactHeight(m_full.cy); }, AdmissionMs))
            << "no unlock layout; status: " << controlText(m_dialog, control::Status);
    }

    // Option, "AutoLogin setup" ticked, the password, OK: the sheet's first page, filled.
    void openSheet()
    {
        ASSERT_TRUE(pressUntil(
            control::Option, [&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }));
        ASSERT_TRUE(waitUntil([&] { return controlEnabled(m_dialog, control::AutoLoginSetup); }, BoxMs));
        const std::string title = controlText(m_dialog, control::Title);
        SendMessageW(GetDlgItem(m_dialog, control::AutoLoginSetup), BM_SETCHECK, BST_CHECKED, 0);
        press(m_dialog, control::AutoLoginSetup);
        // The title asks for the password (in the program's language).
        ASSERT_TRUE(waitUntil([&] { return controlText(m_dialog, control::Title) != title; }, BoxMs));
        typeText(m_dialog, control::Password, Password);
        press(m_dialog, control::Ok);
        m_page = waitForSheetPage(sheet::Regist, BoxMs);
        ASSERT_NE(m_page, nullptr) << "no AutoLogin sheet";
        ASSERT_TRUE(waitUntil([&] { return !controlText(m_page, sheet::RegistHint).empty(); }, BoxMs));
    }

    // Regist with the ID name typed; the box that follows is answered.
    void regist(const std::wstring& idName, int expectedBox)
    {
        if (!idName.empty())
            typeText(m_page, sheet::IdName, idName);
        press(m_page, sheet::Regist);
        expectBox(expectedBox);
    }

    void closeSheetAndProgram()
    {
        const HWND frame = sheetOf(m_page);
        press(frame, IDCANCEL); // "Back"
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(frame); }, BoxMs));
        press(m_dialog, control::Cancel);
        waitForCopyToEnd();
    }

    // A registration of this PC made through the sheet; the program closed afterwards.
    void registerThroughTheSheet()
    {
        makeDrive();
        startProgram();
        waitForUnlockLayout();
        openSheet();
        regist(L"TestDrive", msg::AutoLoginRegisteredFirst);
        ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::PcList) == 1; }, BoxMs));
        closeSheetAndProgram();
    }

    // The next box, its text checked against the table's (stringId 0: any text), answered.
    void expectBox(int stringId, std::vector<std::string> args = {}, int answerId = IDOK)
    {
        const auto box = waitForMessageBox(m_copy, BoxMs);
        ASSERT_TRUE(box.has_value()) << "no message box for " << stringId;
        if (stringId != 0) {
            EXPECT_EQ(box->text, text(stringId, args));
        }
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

    std::string inspect()
    {
        const Captured shown = runCaptured(L"kxra-vdrive.exe", { L"inspect", m_drive.wstring() });
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        return shown.output;
    }
    bool slotInUse(int slot)
    {
        return inspect().find("autologin slot " + std::to_string(slot)) != std::string::npos;
    }
    std::string idNameOnDrive()
    {
        const std::string shown = inspect();
        const auto at = shown.find("AutoLogin ID \"");
        if (at == std::string::npos)
            return "?";
        const auto from = at + 14;
        return shown.substr(from, shown.find('"', from) - from);
    }
    std::string busEntry()
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_folder / L"vbus")) {
            std::ifstream file(entry.path());
            std::stringstream content;
            content << file.rdbuf();
            return content.str();
        }
        return {};
    }
    bool unitOpen() { return busEntry().find("volume=open") != std::string::npos; }

    void waitForCopyToEnd(DWORD* exitCode = nullptr)
    {
        const HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_copy);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(WaitForSingleObject(handle, 20000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(handle, &code);
        CloseHandle(handle);
        if (exitCode != nullptr)
            *exitCode = code;
        m_copy = 0;
    }
    void endCopy()
    {
        if (m_copy != 0)
            endProcessById(m_copy);
        m_copy = 0;
    }

    // After the unlock the dialog is gone and the hidden monitor watches the open unit;
    // its close request closes the unit and ends the process with 0.
    void expectMonitorThenClose()
    {
        HWND monitor = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (monitor = FindWindowW(nullptr, L"QVX7-PKDmonitor")) != nullptr; }, AdmissionMs));
        EXPECT_TRUE(unitOpen()) << busEntry();
        closeFolderWindows((m_drive / L"volume").wstring(), 20000);
        PostMessageW(monitor, WM_CLOSE, 0, 0);
        DWORD code = 1;
        waitForCopyToEnd(&code);
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(unitOpen()) << busEntry();
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_drive;
    HWND m_dialog = nullptr;
    HWND m_page = nullptr;
    DWORD m_copy = 0;
    SIZE m_full {};
    std::wstring m_language;
};

// The first page asks for an ID name of 4 to 16 characters, registers this PC in slot 1
// with the PC's half in entry 1, then fixes the ID name and refuses a second
// registration of the same PC; the second page lists the drive.
TEST_F(VadevodoAutoLogin, TheSheetRegistersThisPcOnce)
{
    makeDrive();
    startProgram();
    waitForUnlockLayout();
    openSheet();
    EXPECT_FALSE(controlText(m_page, sheet::ComputerName).empty());
    EXPECT_EQ(controlText(m_page, sheet::RegistHint), text(msg::TypeIdNameAndRegist));
    EXPECT_EQ(listRowCount(m_page, sheet::PcList), 0);
    EXPECT_FALSE(controlVisible(sheetOf(m_page), IDOK));
    EXPECT_EQ(controlText(sheetOf(m_page), IDCANCEL), text(msg::BackCaption));

    regist(L"ABC", msg::IdNameTooShort);
    EXPECT_FALSE(slotInUse(1));
    // Typed past the edit's limit: the characters after the 16th are not stored.
    regist(L"TestDrive-ABCDEFGHIJ", msg::AutoLoginRegisteredFirst);
    ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::PcList) == 1; }, BoxMs));
    EXPECT_TRUE(slotInUse(1));
    EXPECT_EQ(idNameOnDrive(), "TestDrive-ABCDEF");
    EXPECT_EQ(entryValue(1, L"usbname"), "TestDrive-ABCDEF");
    EXPECT_FALSE(entryValue(1, L"key").empty());
    EXPECT_EQ(entryValue(1, L"model"), "QVX7-PKDL");
    EXPECT_EQ(controlText(m_page, sheet::RegistHint), text(msg::PressRegist));
    EXPECT_NE(GetWindowLongPtrW(GetDlgItem(m_page, sheet::IdName), GWL_STYLE) & ES_READONLY, 0);

    regist({}, msg::AutoLoginAlreadyRegistered);
    EXPECT_FALSE(slotInUse(2));

    selectSheetPage(sheetOf(m_page), 1);
    const HWND drives = waitForSheetPage(sheet::DriveList, BoxMs);
    ASSERT_NE(drives, nullptr);
    ASSERT_TRUE(waitUntil([&] { return listRowCount(drives, sheet::DriveList) == 1; }, BoxMs));
    m_page = drives;
    EXPECT_FALSE(unitOpen()) << "the sheet only registers";
    closeSheetAndProgram();
}

// The next start opens the registered drive by itself, one second after "Cancel
// AutoLogin" was offered for three seconds.
TEST_F(VadevodoAutoLogin, TheNextStartOpensTheDriveByItself)
{
    registerThroughTheSheet();
    ASSERT_FALSE(unitOpen());
    startProgram();
    EXPECT_TRUE(waitUntil([&] { return controlVisible(m_dialog, control::CancelAutoLogin); }, AdmissionMs));
    expectMonitorThenClose();
}

// "Cancel AutoLogin" leaves the drive closed and the password to be typed.
TEST_F(VadevodoAutoLogin, CancelAutoLoginAsksForThePassword)
{
    registerThroughTheSheet();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return controlVisible(m_dialog, control::CancelAutoLogin); }, AdmissionMs));
    press(m_dialog, control::CancelAutoLogin);
    waitForUnlockLayout();
    Sleep(2000); // longer than the automatic unlock would wait
    EXPECT_FALSE(unitOpen()) << busEntry();
    EXPECT_TRUE(controlVisible(m_dialog, control::Ok));
    EXPECT_TRUE(slotInUse(1)) << "the registration stays";
    typeText(m_dialog, control::Password, Password);
    press(m_dialog, control::Ok);
    expectMonitorThenClose();
}

// Delete on either page asks with No as the default: No keeps both halves, Yes removes
// the drive's slot, this PC's entry and, with the last slot, the drive's ID name.
struct DeleteCase {
    const char* name;
    int pageIndex;
    int listId;
    int deleteId;
    bool askedWithPcName; // else with the ID name
    friend void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }
};

class VadevodoAutoLoginDelete : public VadevodoAutoLogin,
                                public ::testing::WithParamInterface<DeleteCase> { };

TEST_P(VadevodoAutoLoginDelete, NoKeepsTheRegistrationYesRemovesIt)
{
    const DeleteCase& c = GetParam();
    makeDrive();
    startProgram();
    waitForUnlockLayout();
    openSheet();
    const std::string pcName = controlText(m_page, sheet::ComputerName);
    regist(L"TestDrive", msg::AutoLoginRegisteredFirst);
    ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::PcList) == 1; }, BoxMs));
    if (c.pageIndex == 1) {
        selectSheetPage(sheetOf(m_page), 1);
        m_page = waitForSheetPage(sheet::DriveList, BoxMs);
        ASSERT_NE(m_page, nullptr);
        ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, c.listId) == 1; }, BoxMs));
    }

    press(m_page, c.deleteId);
    expectBox(c.pageIndex == 0 ? msg::SelectPcName : msg::SelectIdName);
    selectFirstListRow(m_page, c.listId);
    ASSERT_EQ(selectedListRow(m_page, c.listId), 0);
    const std::string asked = c.askedWithPcName ? pcName : "TestDrive";
    for (const int reply : { IDNO, IDYES }) {
        press(m_page, c.deleteId);
        const auto question = waitForMessageBox(m_copy, BoxMs);
        ASSERT_TRUE(question.has_value());
        EXPECT_EQ(question->text, text(msg::DeleteQuestion, { asked }));
        EXPECT_TRUE(question->yesNo);
        EXPECT_EQ(question->defaultId, IDNO) << "a question that deletes defaults to No";
        answer(*question, reply);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(question->window); }, BoxMs));
        if (reply == IDNO) {
            Sleep(500);
            EXPECT_TRUE(slotInUse(1));
            EXPECT_EQ(entryValue(1, L"usbname"), "TestDrive");
            EXPECT_EQ(listRowCount(m_page, c.listId), 1);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, c.listId) == 0; }, BoxMs));
    EXPECT_FALSE(slotInUse(1));
    EXPECT_EQ(idNameOnDrive(), "") << "the last slot took the ID name with it";
    EXPECT_EQ(entryValue(1, L"key"), "");
    EXPECT_EQ(entryValue(1, L"usbname"), "");
    closeSheetAndProgram();

    // Nothing is registered any more: the next start waits for the password.
    startProgram();
    waitForUnlockLayout();
    EXPECT_FALSE(unitOpen());
}

INSTANTIATE_TEST_SUITE_P(Pages, VadevodoAutoLoginDelete,
    ::testing::Values(DeleteCase { "RegisteredPc", 0, sheet::PcList, sheet::DeletePc, true },
        DeleteCase { "RegisteredUsbMemory", 1, sheet::DriveList, sheet::DeleteDrive, false }),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Pictures of both pages in both languages, for a person to look at: written only when
// KXRA_PICTURES names a folder (scripts/screenshots-windows).
class VadevodoAutoLoginPictures : public VadevodoAutoLogin,
                                  public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        m_pictures = picturesFolder();
        if (m_pictures.empty())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
        VadevodoAutoLogin::SetUp();
    }
    void shoot(HWND window, const std::wstring& name)
    {
        EXPECT_TRUE(savePicture(window, m_pictures, L"vadevodo", m_language, name));
    }
    std::wstring m_pictures;
};

TEST_P(VadevodoAutoLoginPictures, BothPages)
{
    makeDrive();
    startProgram();
    waitForUnlockLayout();
    openSheet();
    shoot(sheetOf(m_page), L"autologin-pc-empty");
    regist(L"TestDrive", 0); // the texts are the program's language, not this test's
    ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::PcList) == 1; }, BoxMs));
    selectFirstListRow(m_page, sheet::PcList);
    shoot(sheetOf(m_page), L"autologin-pc");
    press(m_page, sheet::DeletePc);
    const auto question = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(question.has_value());
    shoot(question->window, L"autologin-delete-question");
    answer(*question, IDNO);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(question->window); }, BoxMs));
    selectSheetPage(sheetOf(m_page), 1);
    m_page = waitForSheetPage(sheet::DriveList, BoxMs);
    ASSERT_NE(m_page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::DriveList) == 1; }, BoxMs));
    shoot(sheetOf(m_page), L"autologin-usb-memory");
    closeSheetAndProgram();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, VadevodoAutoLoginPictures, ::testing::Values(L"en_US.UTF-8", L"ja_JP.UTF-8"));

} // namespace
} // namespace kxra::test::win
