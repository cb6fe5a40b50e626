// A person typing into the password dialog with the keyboard against a virtual drive:
// a registration, an unlock, a wrong password and a change, each judged by the
// drive's own pages and by whether its user area opened.

#include "dialog_on_drive.h"
#include "strings/message_ids.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "vdrive/drive_state.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace kxra::test {
namespace {

std::vector<std::uint8_t> verifier(DialogOnDrive& d)
{
    const drive::ConfigPage p1 = d.page(1);
    return std::vector<std::uint8_t>(p1.begin() + 128, p1.begin() + 192);
}

std::string hintOf(DialogOnDrive& d)
{
    const drive::ConfigPage p1 = d.page(1);
    return std::string(reinterpret_cast<const char*>(p1.data() + 193));
}

// Enter in the password edit presses the default button, OK.
bool pressEnter(DialogOnDrive& d)
{
    bool done = false;
    auto connection
        = QObject::connect(d.dialog.get(), &ui::PasswordDialog::flowDone, [&done] { done = true; });
    QTest::keyClick(controlOf(d.dialog.get(), 1090), Qt::Key_Return);
    const bool finished = waitUntil([&done] { return done; }, 60000);
    QObject::disconnect(connection);
    return finished;
}

TEST(PasswordDialogTyping, UnlockOpensTheUserArea)
{
    DialogOnDrive d(registeredDrive());
    ASSERT_TRUE(d.admit());
    ASSERT_EQ(d.layout(), flows::Layout::Unlock);
    EXPECT_FALSE(d.userAreaOpen());
    EXPECT_TRUE(controlOf(d.dialog.get(), 1090)->hasFocus());
    d.type(1090, "Start-1234");
    ASSERT_TRUE(pressEnter(d));
    EXPECT_TRUE(d.monitor) << ::testing::PrintToString(d.person->texts());
    EXPECT_TRUE(d.userAreaOpen());
    EXPECT_EQ(d.page(3)[1], 0); // failure count
    EXPECT_EQ(d.dialog->lastUnlock().outcome, flows::UnlockOutcome::Opened);
}

TEST(PasswordDialogTyping, WrongPasswordIsCountedAndTheEditCleared)
{
    DialogOnDrive d(registeredDrive(3));
    ASSERT_TRUE(d.admit());
    d.type(1090, "not-it");
    ASSERT_TRUE(d.press(1091));
    EXPECT_FALSE(d.monitor);
    EXPECT_FALSE(d.userAreaOpen());
    EXPECT_EQ(d.page(3)[1], 1);
    ASSERT_EQ(d.person->messageIds(), std::vector<int>({ strings::msg::PasswordWrong }));
    EXPECT_EQ(d.person->messages().back().caption, "Password failure count: 1");
    EXPECT_EQ(d.text(1090), "");
    // The right one still opens, and resets the count.
    d.type(1090, "Start-1234");
    ASSERT_TRUE(d.press(1091));
    EXPECT_TRUE(d.monitor);
    EXPECT_EQ(d.page(3)[1], 0);
}

TEST(PasswordDialogTyping, RegistrationWritesTheVerifierAndHint)
{
    DialogOnDrive d; // no password yet
    ASSERT_TRUE(d.admit());
    ASSERT_EQ(d.layout(), flows::Layout::Register);
    const std::size_t shownAtAdmission = d.person->messages().size();
    EXPECT_FALSE(d.userAreaOpen());
    d.type(1090, "Fresh-Pass1");
    d.type(1110, "Fresh-Pass2"); // a differing confirmation is refused first
    ASSERT_TRUE(d.press(1091));
    ASSERT_EQ(d.person->messageIds().size(), shownAtAdmission + 1);
    EXPECT_EQ(d.person->messageIds().back(), strings::msg::PasswordConfirmDiffers);
    EXPECT_FALSE(d.monitor);
    const auto before = verifier(d);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](std::uint8_t b) { return b == 0; }));

    controlOf<QLineEdit>(d.dialog.get(), 1110)->clear();
    controlOf<QLineEdit>(d.dialog.get(), 1090)->clear();
    d.type(1090, "Fresh-Pass1");
    d.type(1110, "Fresh-Pass1");
    d.type(1087, "my hint");
    ASSERT_TRUE(d.press(1091));
    EXPECT_EQ(d.person->messageIds().back(), strings::msg::PasswordRegistered)
        << ::testing::PrintToString(d.person->texts());
    EXPECT_TRUE(d.monitor);
    EXPECT_TRUE(d.userAreaOpen());
    const auto after = verifier(d);
    EXPECT_FALSE(std::all_of(after.begin(), after.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(hintOf(d), "my hint");
    EXPECT_EQ(d.page(1)[192], 0); // first-use state cleared
}

TEST(PasswordDialogTyping, ChangeButtonThenTypingChangesThePassword)
{
    DialogOnDrive d(registeredDrive());
    ASSERT_TRUE(d.admit());
    const int heightBefore = d.dialog->height();
    ASSERT_TRUE(d.press(1092));
    EXPECT_EQ(d.dialog->height(), heightBefore + d.dialog->fullSize().height() * 70 / 300);
    EXPECT_EQ(d.text(1092), "Back");
    EXPECT_TRUE(d.visible(1087));
    EXPECT_TRUE(d.visible(1088));
    EXPECT_EQ(d.dialog->capsIndicatorId(), 1119);
    const auto oldVerifier = verifier(d);

    d.type(1090, "Start-1234");
    d.type(1087, "Changed-5678");
    d.type(1088, "Changed-5678");
    ASSERT_TRUE(d.press(1091));
    EXPECT_EQ(d.person->messageIds().back(), strings::msg::PasswordChanged)
        << ::testing::PrintToString(d.person->texts());
    EXPECT_TRUE(d.monitor);
    EXPECT_NE(verifier(d), oldVerifier);
    EXPECT_TRUE(d.userAreaOpen());
}

TEST(PasswordDialogTyping, BackLeavesTheChangeLayoutAtTheOldHeight)
{
    DialogOnDrive d(registeredDrive());
    ASSERT_TRUE(d.admit());
    const QSize before = d.dialog->size();
    ASSERT_TRUE(d.press(1092));
    ASSERT_TRUE(d.press(1092));
    EXPECT_EQ(d.dialog->size(), before);
    EXPECT_FALSE(d.visible(1087));
    EXPECT_EQ(d.text(1092), "Change Password");
}

TEST(PasswordDialogTyping, ADriveUnpluggedDuringAdmissionEndsWithAMessage)
{
    DialogOnDrive d(registeredDrive());
    d.drive.armFault("unplug", 6);
    ASSERT_TRUE(d.admit());
    EXPECT_EQ(d.exitCode, -1);
    EXPECT_FALSE(d.person->messages().empty());
    EXPECT_FALSE(d.state.SessionReady.load());
}

// Button 1190 before any unlock: the drive powered off (the virtual drive leaves its
// bus), msg::SafelyRemoved shown, the process ended with 0.
TEST(PasswordDialogTyping, RemoveSafelyPowersTheDriveOffAndEndsWithZero)
{
    TempDir runtime; // no monitor of this user holds "KXRAAES_M2" there
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    DialogOnDrive d(registeredDrive());
    d.ownSafeRemoval = true;
    ASSERT_TRUE(d.admit());
    ASSERT_TRUE(d.state.SessionReady.load());
    ASSERT_TRUE(d.press(1190));
    EXPECT_EQ(d.exitCode, std::optional<int>(0));
    EXPECT_EQ(d.person->messageIds(), std::vector<int>({ strings::msg::SafelyRemoved }));
    const auto state = vdrive::loadState(d.drive.paths(), nullptr);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->busFolder, "");
    EXPECT_EQ(d.text(1190), "Remove safely");
}

// The unlock hands the dialog over to the program's own monitor: hidden, retitled,
// watching logind on a private bus; the session's Lock signal closes the user area and
// ends the process with 0.
TEST(PasswordDialogTyping, AfterTheUnlockTheDialogBecomesTheMonitorAndALockClosesTheArea)
{
    TempDir runtime;
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    PrivateBus bus;
    std::vector<std::unique_ptr<ScopedEnvironment>> busEnvironment;
    for (const auto& [name, value] : bus.environment())
        busEnvironment.push_back(std::make_unique<ScopedEnvironment>(name.c_str(), *value));
    DialogOnDrive d(registeredDrive());
    d.ownMonitor = true;
    ASSERT_TRUE(d.admit());
    d.type(1090, "Start-1234");
    ASSERT_TRUE(pressEnter(d));
    ASSERT_TRUE(d.userAreaOpen()) << ::testing::PrintToString(d.person->texts());
    EXPECT_TRUE(waitUntil([&] { return d.state.MonitorMode.load(); }, 5000));
    EXPECT_EQ(d.text(0), "QVX7-PKDmonitor");
    EXPECT_FALSE(d.dialog->isVisible());
    EXPECT_FALSE(d.exitCode);

    const ProgramResult locked
        = bus.call("org.freedesktop.login1", PrivateBus::kSession, "org.freedesktop.login1.Session.Lock");
    ASSERT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_TRUE(waitUntil([&] { return d.exitCode.has_value(); }, 10000));
    EXPECT_EQ(d.exitCode, std::optional<int>(0));
    EXPECT_FALSE(d.userAreaOpen());
}

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

// Page 3 byte 33 is 1: the unit's window is not opened, and the monitor closes the file
// manager's windows of the unit (timer 1030) after the unlock.
TEST(PasswordDialogTyping, WithTheWindowSuppressedTheMonitorClosesTheUnitsWindows)
{
    TempDir runtime;
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    DialogOnDrive d(registeredDrive());
    d.editPage(3, [](drive::ConfigPage& p) { p[33] = 1; });
    d.ownMonitor = true;
    ASSERT_TRUE(d.admit());
    d.type(1090, "Start-1234");
    ASSERT_TRUE(d.press(1091));
    ASSERT_TRUE(waitUntil([&] { return d.state.MonitorMode.load(); }, 5000));
    EXPECT_TRUE(d.drive.services().processes.opened().empty()) << "no window of the unit opened";
    auto& windows = d.drive.services().windows;
    const unsigned long explorer = windows.add(d.state.UserMountPoint, false);
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::count(windows.m_closeRequests.begin(), windows.m_closeRequests.end(), explorer) >= 2;
        },
        4000));
}

} // namespace
} // namespace kxra::test
