// VADEVODO.exe under Wine getting a drive back: a drive locked by wrong passwords is
// unlocked with the administrator's Pin-code in the pin-code window (with the
// Password-Recovery file saved on the way), wrong Pin-codes are counted where the drive
// counts them, and a password change cut between page 1 and the user area is finished
// with the previous password. Each is judged by the drive's pages, the file written and
// whether the drive then opens.

#include "flows/control_ids.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "flows/pin_unlock/recovery_file.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"
#include "ui_windows/vadevodo_on_drive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace kxra::test::win {
namespace {

namespace control = flows::control;
namespace pin = flows::pin_control;
namespace msg = strings::msg;

constexpr const wchar_t* Password = L"Start-1234";
constexpr const wchar_t* NextPassword = L"Next-5678";
constexpr const char* IdName = "KESTREL-7";

// The previous-password question of an interrupted change (its edit and label).
constexpr int PreviousEdit = 30002;
constexpr int PreviousLabel = 30001;
// The file name box of the system's save dialog (a combo box with an edit).
constexpr int SaveNameEdit = 0x47c;

std::string tableText(int id, std::vector<std::string> args = {})
{
    return strings::format(id, args);
}

// The command index of the last command in a trace whose block starts with prefix.
int lastCommandIndex(const std::filesystem::path& trace, const std::string& prefix)
{
    std::ifstream in(trace);
    std::string line;
    int commands = 0;
    int found = 0;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        ++commands;
        std::istringstream fields(line);
        std::string tag, route, cdb;
        fields >> tag >> route >> cdb;
        if (cdb.rfind(prefix, 0) == 0)
            found = commands;
    }
    return found;
}

std::vector<std::wstring> lockableDrive(bool recoveryAllowed)
{
    std::vector<std::wstring> options { L"--initial-password", Password, L"--first-use", L"normal",
        L"--fail-limit", L"1", L"--pin-base", L"424242", L"--id-name", L"KESTREL-7" };
    if (recoveryAllowed)
        options.push_back(L"--recovery-allowed");
    return options;
}

class VadevodoDialogRecovery : public VadevodoOnDrive {
protected:
    VadevodoDialogRecovery()
        : VadevodoOnDrive(L"kxra-recovery")
    {
    }

    // The drive plugged, VADEVODO.exe started as a person starts it, admission over.
    void plugAndStart()
    {
        vdrive({ L"plug", m_drive.wstring() });
        ASSERT_NO_FATAL_FAILURE(startProgram());
        waitForAdmission();
    }

    std::vector<int> page(int number) { return pageBytes(number); }
    // Page 3 bytes 7..10: the UserID-code the drive holds.
    std::uint32_t storedUserId()
    {
        const auto p3 = page(3);
        return static_cast<std::uint32_t>(p3[7]) | static_cast<std::uint32_t>(p3[8]) << 8
            | static_cast<std::uint32_t>(p3[9]) << 16 | static_cast<std::uint32_t>(p3[10]) << 24;
    }

    // Presses id until a box comes: a press while the last flow still ends is not taken.
    void pressForBox(HWND window, int id)
    {
        pressUntil(
            window, id, [&] { return findMessageBox(m_copy).has_value(); }, 3000);
    }

    // Two wrong passwords on a drive with a limit of 1: the second locks it. The texts
    // are checked in English only (this process's table is the English one).
    void lockWithWrongPasswords()
    {
        const bool english = m_language.empty();
        for (const int box : { msg::PasswordWrong, msg::LockedByFailures }) {
            typeText(m_dialog, control::Password, L"Wrong-9999");
            pressForBox(m_dialog, control::Ok);
            if (!english) {
                const auto seen = waitForMessageBox(m_copy, BoxMs);
                ASSERT_TRUE(seen.has_value());
                answer(*seen, IDOK);
                ASSERT_TRUE(waitUntil([&] { return !IsWindow(seen->window); }, BoxMs));
            } else if (box == msg::PasswordWrong) {
                expectBoxText(tableText(box), tableText(msg::FailureCountCaption, { "1" }));
            } else {
                expectBoxText(tableText(box), tableText(msg::LockedCaption));
            }
        }
        ASSERT_EQ(page(3)[1], 2);
        if (english) {
            ASSERT_TRUE(waitUntil(
                [&] {
                    return controlText(m_dialog, control::ChangeButton) == tableText(msg::PinUnlockCaption);
                },
                BoxMs));
        }
    }

    // A drive prepared for the pin-code unlock, locked from the program's dialog.
    void startLocked(bool recoveryAllowed)
    {
        makeFolder();
        m_drive = m_folder / L"drive1";
        createDrive(m_drive, lockableDrive(recoveryAllowed));
        plugAndStart();
        lockWithWrongPasswords();
    }

    // 1092 on the locked drive opens the pin-code window.
    HWND openPinWindow()
    {
        HWND window = nullptr;
        for (int tries = 0; tries < 5 && window == nullptr; ++tries) {
            press(m_dialog, control::ChangeButton); // a press while a flow ends is not taken
            window = waitForDialogWith({ pin::UserIdCode, pin::PinCode }, 3000);
        }
        return window;
    }

    void typePin(HWND window, const std::wstring& text)
    {
        typeText(window, pin::PinCode, L""); // a change, also where the same text follows
        typeText(window, pin::PinCode, text);
        ASSERT_TRUE(controlEnabled(window, pin::Ok)) << "an edit enables OK";
        press(window, pin::Ok);
    }

    // A drive (m_drive) whose change from Password to NextPassword was pulled as the
    // area's password was to change: page 1 names the new password, the area the old one.
    // Where that command comes is learnt from the same change on a twin drive.
    void cutAChange()
    {
        const std::vector<std::wstring> options { L"--initial-password", Password, L"--first-use",
            L"normal" };
        const std::string changeInput = "Start-1234\nNext-5678\nNext-5678\n";
        const std::filesystem::path twin = m_folder / L"twin";
        createDrive(twin, options);
        vdrive({ L"plug", twin.wstring() });
        const std::filesystem::path trace = m_folder / L"change.trace";
        SetEnvironmentVariableW(L"KXRA_TRACE", trace.c_str());
        const Captured traced
            = runCaptured(L"kxra.exe", { L"--password-stdin", L"change-password" }, 60000, changeInput);
        SetEnvironmentVariableW(L"KXRA_TRACE", nullptr);
        ASSERT_EQ(traced.exitCode, 0) << traced.output;
        vdrive({ L"unplug", twin.wstring() });
        const int areaChange = lastCommandIndex(trace, "ffa6");
        ASSERT_GT(areaChange, lastCommandIndex(trace, "ff620001")) << "page 1 is written before the area";

        m_drive = m_folder / L"drive1";
        createDrive(m_drive, options);
        const auto pageBefore = page(1);
        vdrive({ L"plug", m_drive.wstring() });
        vdrive({ L"fault", m_drive.wstring(), L"--unplug", std::to_wstring(areaChange) });
        const Captured cut
            = runCaptured(L"kxra.exe", { L"--password-stdin", L"change-password" }, 60000, changeInput);
        EXPECT_NE(cut.exitCode, 0) << cut.output;
        ASSERT_NE(page(1), pageBefore) << "page 1 took the new password before the cut";
    }

    // The new password typed on the cut drive: the dialog says why and asks.
    HWND askedForThePreviousPassword()
    {
        typeText(m_dialog, control::Password, NextPassword);
        press(m_dialog, control::Ok);
        expectBoxSaying("interrupted");
        return waitForDialogWith({ PreviousEdit, PreviousLabel }, BoxMs);
    }
};

// The locked drive's window: the UserID-code stored in page 3, the Password-Recovery file
// written through the save dialog and readable with the administrator's key, then the
// administrator's Pin-code lifts the lock and the password opens the drive again.
TEST_F(VadevodoDialogRecovery, PinCodeUnlocksAndTheRecoveryFileIsSaved)
{
    startLocked(true);

    const HWND window = openPinWindow();
    ASSERT_NE(window, nullptr) << "no pin-code window";
    const std::uint32_t userId = storedUserId();
    ASSERT_NE(userId, 0u) << "a UserID-code was issued and stored";
    EXPECT_EQ(controlText(window, pin::UserIdCode), std::to_string(userId));
    EXPECT_EQ(controlText(window, 0), tableText(msg::PinUnlockTitle, { IdName }));
    EXPECT_FALSE(controlEnabled(window, pin::Ok)) << "OK waits for a Pin-code";
    EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(window, pin::Ok), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    GUITHREADINFO focus { sizeof(GUITHREADINFO), 0, {}, {}, {}, {}, {}, {}, {} };
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &focus));
    EXPECT_EQ(focus.hwndFocus, GetDlgItem(window, pin::PinCode)) << "the Pin-code edit has the focus";
    EXPECT_TRUE(controlVisible(window, pin::RecoverPassword));
    EXPECT_EQ(SendDlgItemMessageW(window, pin::PinCode, EM_GETLIMITTEXT, 0, 0), 9);
    EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(window, pin::UserIdCode), GWL_STYLE) & ES_READONLY, ES_READONLY);

    // The recovery file, to a name typed into the system's save dialog.
    const std::filesystem::path file = m_folder / L"saved.pwd";
    press(window, pin::RecoverPassword);
    expectBoxText(tableText(msg::RecoveryFileNotice));
    const HWND save = waitForDialogWith({ IDOK, IDCANCEL, SaveNameEdit }, BoxMs);
    ASSERT_NE(save, nullptr) << "no save dialog";
    EXPECT_NE(controlText(save, SaveNameEdit).find(IdName), std::string::npos) << "the ID-Name is suggested";
    typeText(save, SaveNameEdit, file.wstring());
    press(save, IDOK);
    expectBoxText(tableText(msg::RecoveryFileSaved));
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char>(in), {} };
    ASSERT_EQ(bytes.size(), flows::kRecoveryFileSize);
    EXPECT_EQ(std::string(bytes.end() - 8, bytes.end()), std::string("KESTREL\0", 8));
    EXPECT_EQ(std::string(bytes.begin() + 3000, bytes.begin() + 3009), IdName);
    const Captured read
        = runCaptured(L"kxra-vdrive.exe", { L"read-recovery", file.wstring(), m_drive.wstring() });
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("password: Start-1234"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("user-id: " + std::to_string(userId)), std::string::npos) << read.output;
    EXPECT_EQ(page(3)[1], 2) << "saving the file changes nothing on the drive";

    // The administrator's Pin-code for that UserID-code.
    const Captured code = runCaptured(
        L"kxra-vdrive.exe", { L"pin-code", m_drive.wstring(), L"--user-id", std::to_wstring(userId) });
    ASSERT_EQ(code.exitCode, 0) << code.output;
    const std::string pinText = code.output.substr(0, code.output.find_first_of("\r\n"));
    typePin(window, std::wstring(pinText.begin(), pinText.end()));
    expectBoxText(tableText(msg::FailureCountReset));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(window); }, BoxMs));
    const auto p3 = page(3);
    EXPECT_EQ(p3[1], 0) << "the failure count is reset";
    EXPECT_EQ(p3[13], 0);
    EXPECT_EQ(storedUserId(), 0u) << "the UserID-code is used up";

    // The drive takes the password again.
    EXPECT_EQ(controlText(m_dialog, control::ChangeButton), tableText(msg::ChangePasswordCaption));
    typeText(m_dialog, control::Password, Password);
    press(m_dialog, control::Ok);
    expectMonitorThenClose();
    EXPECT_EQ(page(3)[1], 0);
}

// Wrong Pin-codes are counted in page 3 byte 13, across openings of the window, with the
// same UserID-code; a text that is no Pin-code is refused without counting; the fifth
// wrong one throws the UserID-code away and closes the window, and the next opening
// issues a new one. Without the recovery permission the button is not offered.
TEST_F(VadevodoDialogRecovery, WrongPinCodesAreCountedOnTheDrive)
{
    startLocked(false);

    HWND window = openPinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(controlVisible(window, pin::RecoverPassword));
    const std::uint32_t userId = storedUserId();
    const std::uint32_t rightPin = userId ^ 424242u;
    const std::wstring wrongPin = std::to_wstring(rightPin == 1 ? 2 : 1);

    for (const wchar_t* notAPin : { L"0", L"12a", L" 7" }) {
        SCOPED_TRACE(std::string(notAPin, notAPin + wcslen(notAPin)));
        typePin(window, notAPin);
        expectBoxText(tableText(msg::PinOutOfRange));
        EXPECT_FALSE(controlEnabled(window, pin::Ok));
        EXPECT_EQ(page(3)[13], 0) << "not counted";
    }

    for (int count = 1; count <= 4; ++count) {
        typePin(window, wrongPin);
        expectBoxText(tableText(msg::PinWrong), tableText(msg::PinFailureCaption, { std::to_string(count) }));
        EXPECT_EQ(page(3)[13], count);
        EXPECT_FALSE(controlEnabled(window, pin::Ok));
        if (count == 2) { // closed and opened again: the count and the code stay
            press(window, pin::Cancel);
            ASSERT_TRUE(waitUntil([&] { return !IsWindow(window); }, BoxMs));
            window = openPinWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(storedUserId(), userId);
            EXPECT_EQ(controlText(window, pin::UserIdCode), std::to_string(userId));
        }
    }
    EXPECT_TRUE(IsWindowVisible(window)) << "the fourth leaves the window open";
    typePin(window, wrongPin);
    expectBoxText(tableText(msg::PinFailedFiveTimes), tableText(msg::PinFailureCaption, { "5" }));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(window); }, BoxMs));
    auto p3 = page(3);
    EXPECT_EQ(p3[13], 0);
    EXPECT_EQ(storedUserId(), 0u) << "the old UserID-code is thrown away";
    EXPECT_EQ(p3[1], 2) << "still locked";

    // The old Pin-code is of no use now: a new UserID-code is issued at the next opening.
    window = openPinWindow();
    ASSERT_NE(window, nullptr);
    const std::uint32_t next = storedUserId();
    EXPECT_NE(next, 0u);
    EXPECT_EQ(controlText(window, pin::UserIdCode), std::to_string(next));
    press(window, pin::Cancel);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(window); }, BoxMs));
    EXPECT_EQ(page(3)[1], 2);
}

// A change whose drive was pulled as the area's password was to change: page 1 names
// the new password, the area still takes the old one. The dialog takes the new password,
// asks for the previous one (a wrong one is not counted and asked again) and finishes
// the change; afterwards the drive opens with the new password alone.
TEST_F(VadevodoDialogRecovery, AnInterruptedChangeIsFinishedWithThePreviousPassword)
{
    makeFolder();
    cutAChange();
    plugAndStart();
    HWND prompt = askedForThePreviousPassword();
    ASSERT_NE(prompt, nullptr) << "no question for the previous password";
    EXPECT_EQ(SendDlgItemMessageW(prompt, PreviousEdit, EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(SendDlgItemMessageW(prompt, PreviousEdit, EM_GETLIMITTEXT, 0, 0), 16);
    typeText(prompt, PreviousEdit, L"Wrong-0000");
    press(prompt, IDOK);
    expectBoxText("The drive does not take this previous password.");
    EXPECT_EQ(page(3)[1], 0) << "a wrong previous password is not counted";
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(prompt); }, BoxMs));
    prompt = waitForDialogWith({ PreviousEdit, PreviousLabel }, BoxMs);
    ASSERT_NE(prompt, nullptr) << "asked again";
    typeText(prompt, PreviousEdit, Password);
    press(prompt, IDOK);
    expectBoxText(tableText(msg::PasswordChanged));
    expectMonitorThenClose();

    // The new password alone opens the drive now, with nothing more to finish.
    const Captured opened
        = runCaptured(L"kxra.exe", { L"--password-stdin", L"unlock" }, 60000, "Next-5678\n");
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    EXPECT_EQ(opened.output.find("interrupted"), std::string::npos) << opened.output;
    EXPECT_TRUE(closeUnitFolderWindows()) << "kxra shows the open unit";
    const Captured locked = runCaptured(L"kxra.exe", { L"lock" });
    EXPECT_EQ(locked.exitCode, 0) << locked.output;
    EXPECT_EQ(page(3)[1], 0);
}

// Pictures of the pin-code window, its wrong Pin-code box and the previous-password
// question in both languages, for a person to look at: written only when KXRA_PICTURES
// names a folder (scripts/screenshots-windows).
class VadevodoRecoveryPictures : public VadevodoDialogRecovery,
                                 public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        if (!picturesWanted())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
    }
};

TEST_P(VadevodoRecoveryPictures, PinCodeWindowAndPreviousPassword)
{
    startLocked(true);
    const HWND window = openPinWindow();
    ASSERT_NE(window, nullptr);
    shoot(window, L"pin-unlock");
    typePin(window, L"1");
    const auto box = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(box.has_value());
    shoot(box->window, L"pin-wrong");
    answer(*box, IDOK);
    startOver();

    cutAChange();
    plugAndStart();
    const HWND prompt = askedForThePreviousPassword();
    ASSERT_NE(prompt, nullptr);
    typeText(prompt, PreviousEdit, L"Older-0000");
    shoot(prompt, L"previous-password");
}

INSTANTIATE_TEST_SUITE_P(
    VadevodoDialogPictures, VadevodoRecoveryPictures, ::testing::Values(L"en_US.UTF-8", L"ja_JP.UTF-8"));

} // namespace
} // namespace kxra::test::win
