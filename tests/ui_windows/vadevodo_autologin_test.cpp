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
#include "ui_windows/sheet_driver.h"
#include "ui_windows/vadevodo_on_drive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace kxra::test::win {
namespace {

namespace control = flows::control;
namespace sheet = flows::autologin_control;
namespace msg = strings::msg;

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

class VadevodoAutoLogin : public VadevodoOnDrive {
protected:
    VadevodoAutoLogin()
        : VadevodoOnDrive(L"kxra-autologin")
    {
    }
    void SetUp() override { forgetRegistrations(); }
    void TearDown() override
    {
        VadevodoOnDrive::TearDown();
        forgetRegistrations();
    }

    // A drive with a password, plugged.
    void makeDrive()
    {
        VadevodoOnDrive::makeDrive({ L"--initial-password", Password, L"--first-use", L"normal" });
    }

    // Option, "AutoLogin setup" ticked, the password, OK: the sheet's first page, filled.
    void openSheet()
    {
        ASSERT_TRUE(pressUntil(m_dialog, control::Option,
            [&] { return windowSize(m_dialog).cx > ui::compactWidth(m_full.cx); }));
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
        waitForAdmission();
        openSheet();
        regist(L"TestDrive", msg::AutoLoginRegisteredFirst);
        ASSERT_TRUE(waitUntil([&] { return listRowCount(m_page, sheet::PcList) == 1; }, BoxMs));
        closeSheetAndProgram();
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
    HWND m_page = nullptr;
};

// The first page asks for an ID name of 4 to 16 characters, registers this PC in slot 1
// with the PC's half in entry 1, then fixes the ID name and refuses a second
// registration of the same PC; the second page lists the drive.
TEST_F(VadevodoAutoLogin, TheSheetRegistersThisPcOnce)
{
    makeDrive();
    startProgram();
    waitForAdmission();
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
    expectMonitorThenClose(false);
}

// "Cancel AutoLogin" leaves the drive closed and the password to be typed.
TEST_F(VadevodoAutoLogin, CancelAutoLoginAsksForThePassword)
{
    registerThroughTheSheet();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return controlVisible(m_dialog, control::CancelAutoLogin); }, AdmissionMs));
    press(m_dialog, control::CancelAutoLogin);
    waitForAdmission();
    Sleep(2000); // longer than the automatic unlock would wait
    EXPECT_FALSE(unitOpen()) << busEntry();
    EXPECT_TRUE(controlVisible(m_dialog, control::Ok));
    EXPECT_TRUE(slotInUse(1)) << "the registration stays";
    typeText(m_dialog, control::Password, Password);
    press(m_dialog, control::Ok);
    expectMonitorThenClose(false);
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
    waitForAdmission();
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
    waitForAdmission();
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
        if (!picturesWanted())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
        VadevodoAutoLogin::SetUp();
    }
};

TEST_P(VadevodoAutoLoginPictures, BothPages)
{
    makeDrive();
    startProgram();
    waitForAdmission();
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
