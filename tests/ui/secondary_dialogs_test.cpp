// The pin-code unlock, user format and first-use windows driven with QTest on the
// offscreen platform against a virtual drive: the administrator's Pin-code from
// kxra-vdrive unlocks, five wrong ones across openings throw the UserID-code away, the
// Password-Recovery file is saved owner-only and read back with kxra-vdrive
// read-recovery, and the user format brings back the initial password.

#include "drive/config_reset.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "flows/library_drive_ops.h"
#include "strings/language.h"
#include "strings/message_ids.h"
#include "support/temp_dir.h"
#include "support_drive/real_time_processes.h"
#include "support_drive/scripted_ui.h"
#include "support_drive/virtual_drive_fixture.h"
#include "ui/dialogs/first_use_change_dialog.h"
#include "ui/dialogs/pin_unlock_dialog.h"
#include "ui/dialogs/previous_password_prompt.h"
#include "ui/dialogs/user_format_dialog.h"
#include "ui_test_support.h"
#include "vdrive/drive_state.h"
#include "vdrive/vdrive_cli.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kxra::test {
namespace {

namespace pin = flows::pin_control;
namespace fmt = flows::format_control;

constexpr std::uint32_t kPinBase = 0x2468ACE1;
constexpr const char* kInitial = "Init#2024";

class SecondaryDialogs : public ::testing::Test {
protected:
    SecondaryDialogs()
        : m_drive(options())
    {
        strings::setLanguageOverride(strings::Language::English);
        auto& state = m_drive.state();
        state.Device = m_drive.manageUnit();
        state.UserDevPath = m_drive.userUnit().DevPath;
        drive::ConfigPage p2 = page(2);
        std::copy_n(p2.begin(), 128, state.AdmittedIdentity.begin());
        std::copy_n(p2.begin() + 192, 64, state.IdName.begin());
        editPage(3, [](drive::ConfigPage& p) { p[1] = 4; }); // locked: three allowed, four typed
    }
    ~SecondaryDialogs() override { strings::setLanguageOverride(std::nullopt); }

    static vdrive::CreateOptions options()
    {
        vdrive::CreateOptions o;
        o.initialPassword = kInitial;
        o.firstUseChange = false;
        o.failLimit = 3;
        o.pinBase = kPinBase;
        o.recoveryAllowed = true;
        o.idName = "ALICE-DRIVE";
        return o;
    }
    drive::ConfigPage page(int number)
    {
        drive::ConfigPage p {};
        EXPECT_EQ(drive::SDM_LoadPage(m_drive.context(), m_drive.manageUnit(), number, &p), 0);
        return p;
    }
    void editPage(int number, const std::function<void(drive::ConfigPage&)>& change)
    {
        drive::ConfigPage p = page(number);
        change(p);
        ASSERT_EQ(drive::SDM_SavePage(m_drive.context(), m_drive.manageUnit(), number, &p), 0);
    }
    std::string vdriveCli(const std::vector<std::string>& args)
    {
        std::ostringstream out, err;
        EXPECT_EQ(vdrive::runVdriveCli(args, out, err), 0) << err.str();
        return out.str();
    }
    std::string adminPin(const std::string& userId)
    {
        std::string pinCode = vdriveCli({ "pin-code", m_drive.paths().dir.string(), "--user-id", userId });
        while (!pinCode.empty() && pinCode.back() == '\n')
            pinCode.pop_back();
        return pinCode;
    }
    std::unique_ptr<ui::PinUnlockDialog> openPinDialog()
    {
        auto dialog
            = std::make_unique<ui::PinUnlockDialog>(m_drive.context(), m_drive.state(), m_drive.platform());
        return dialog;
    }

    VirtualDriveFixture m_drive;
};

TEST_F(SecondaryDialogs, PinUnlockWithTheAdministratorsPinResetsTheFailureCount)
{
    auto dialog = openPinDialog();
    ScriptedPerson person(dialog->port());
    dialog->start();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Pin-code unlock  ID-Name: ALICE-DRIVE");
    const QString userId = controlOf<QLineEdit>(dialog.get(), pin::UserIdCode)->text();
    ASSERT_FALSE(userId.isEmpty());
    EXPECT_FALSE(controlOf<QPushButton>(dialog.get(), pin::Ok)->isEnabled()) << "OK waits for a Pin-code";
    EXPECT_TRUE(controlOf<QPushButton>(dialog.get(), pin::RecoverPassword)->isVisible());

    typeInto(dialog.get(), pin::PinCode, QString::fromStdString(adminPin(userId.toStdString())));
    EXPECT_TRUE(controlOf<QPushButton>(dialog.get(), pin::Ok)->isEnabled());
    clickControl(dialog.get(), pin::Ok);
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(person.messageIds().back(), strings::msg::FailureCountReset);
    EXPECT_EQ(page(3)[1], 0);
}

TEST_F(SecondaryDialogs, FiveWrongPinsAcrossOpeningsThrowTheUserIdCodeAway)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE("opening " + std::to_string(attempt));
        auto dialog = openPinDialog();
        ScriptedPerson person(dialog->port());
        dialog->start();
        typeInto(dialog.get(), pin::PinCode, "12345");
        clickControl(dialog.get(), pin::Ok);
        if (attempt < 5) {
            EXPECT_EQ(person.messageIds().back(), strings::msg::PinWrong);
            EXPECT_EQ(person.messages().back().caption, "Unlock fail: try " + std::to_string(attempt) + " ");
            EXPECT_TRUE(dialog->isVisible()) << "the window stays open";
        } else {
            EXPECT_EQ(person.messageIds().back(), strings::msg::PinFailedFiveTimes);
            EXPECT_EQ(dialog->result(), -1);
        }
    }
    drive::ConfigPage p3 = page(3);
    EXPECT_EQ(drive::HAP3(p3).pendingUserIdCode(), 0u);
    EXPECT_EQ(p3[13], 0);
    EXPECT_EQ(p3[1], 4) << "still locked";
}

TEST_F(SecondaryDialogs, RecoveryFileIsSavedOwnerOnlyAndReadsBackWithTheAdministratorsKey)
{
    TempDir dir;
    const std::string target = (dir / "ALICE-DRIVE.pwd").string();
    std::ofstream(target) << "an older file";
    auto dialog = openPinDialog();
    ScriptedPerson person(dialog->port());
    person.answerFileName(target);
    dialog->start();
    clickControl(dialog.get(), pin::RecoverPassword);
    EXPECT_EQ(person.messageIds().back(), strings::msg::RecoveryFileSaved)
        << ::testing::PrintToString(person.texts());
    EXPECT_EQ(std::filesystem::file_size(target), 3072u);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string read = vdriveCli({ "read-recovery", target, m_drive.paths().dir.string() });
    EXPECT_NE(read.find(std::string("password: ") + kInitial), std::string::npos) << read;
}

TEST_F(SecondaryDialogs, UserFormatWindowFormatsAndEndsTheProgramWithZero)
{
    editPage(5, [](drive::ConfigPage& p) {
        p[257] = 0;
        std::copy_n("ask the office", 14, p.begin() + 258);
    });
    TempDir leds;
    std::filesystem::create_directories(leds / "input3::capslock");
    std::ofstream(leds / "input3::capslock" / "brightness") << "1\n";
    RealTimeProcesses processes;
    flows::LibraryDriveOps ops(m_drive.context(), m_drive.services().host, &processes);
    test::ScriptedUi unused;
    flows::FlowContext context { m_drive.context(), m_drive.state(), unused, m_drive.platform() };
    flows::FormatServices services;
    services.resetConfiguration
        = [this] { return drive::DevResetUFD(m_drive.context(), m_drive.manageUnit()); };
    ui::UserFormatDialog dialog(
        context, ops, services, nullptr, std::make_unique<ui::CapsLockState>(leds.path().string(), false));
    ScriptedPerson person(dialog.port());
    std::optional<int> ended;
    dialog.port().setEndHandler([&](int code) { ended = code; });
    dialog.start();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "User Format   ID-name: ALICE-DRIVE");
    EXPECT_EQ(controlOf<QLineEdit>(&dialog, fmt::Hint)->text(), "ask the office");
    EXPECT_TRUE(controlOf<QLabel>(&dialog, fmt::CapsLock)->isVisible()) << "Caps Lock is on";
    std::ofstream(leds / "input3::capslock" / "brightness") << "0\n";
    dialog.refreshCapsLock();
    EXPECT_FALSE(controlOf<QLabel>(&dialog, fmt::CapsLock)->isVisible());

    typeInto(&dialog, fmt::InitialPassword, "Init#2025");
    person.answerYesNo(true);
    clickControl(&dialog, fmt::Ok);
    EXPECT_EQ(person.messageIds().back(), strings::msg::InitialPasswordWrong);
    EXPECT_TRUE(controlOf<QLineEdit>(&dialog, fmt::InitialPassword)->text().isEmpty());

    typeInto(&dialog, fmt::InitialPassword, kInitial);
    person.answerYesNo(true);
    clickControl(&dialog, fmt::Ok);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(person.messageIds().back(), strings::msg::UserFormatDone);
    std::string error;
    const auto state = vdrive::loadState(m_drive.paths(), &error);
    ASSERT_TRUE(state);
    std::array<std::uint8_t, 16> initial {};
    std::copy_n(kInitial, 9, initial.begin());
    EXPECT_EQ(state->areas[0].password, initial);
    EXPECT_EQ(page(3)[1], 0);
}

TEST_F(SecondaryDialogs, UserFormatWindowAnsweredNoClosesAndTouchesNothing)
{
    RealTimeProcesses processes;
    flows::LibraryDriveOps ops(m_drive.context(), m_drive.services().host, &processes);
    test::ScriptedUi unused;
    flows::FlowContext context { m_drive.context(), m_drive.state(), unused, m_drive.platform() };
    ui::UserFormatDialog dialog(
        context, ops, {}, nullptr, std::make_unique<ui::CapsLockState>("/nonexistent", false));
    ScriptedPerson person(dialog.port());
    const drive::ConfigPage p1 = page(1);
    dialog.start();
    typeInto(&dialog, fmt::InitialPassword, kInitial);
    person.answerYesNo(false);
    clickControl(&dialog, fmt::Ok);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(person.messages().at(0).stringId, strings::msg::UserFormatQuestion);
    EXPECT_EQ(page(1), p1);
}

TEST(FirstUseChangeDialog, NamesTheReasonForTheChange)
{
    strings::setLanguageOverride(strings::Language::English);
    struct Case {
        bool expired;
        QString title;
        QString starts;
    };
    for (const Case& c : { Case { false, "Password change at the beginning.", "You need to change" },
             Case { true, "Password expire", "Your password is expired" } }) {
        ui::FirstUseChangeDialog dialog(c.expired);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_TRUE(controlOf<QLabel>(&dialog, 1013)->text().startsWith(c.starts));
        dialog.show();
        clickControl(&dialog, 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    strings::setLanguageOverride(std::nullopt);
}

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

// With KXRA_SCREENSHOT_DIR set (scripts/screenshots-dialogs), each window is saved as a
// PNG in that folder; otherwise there is nothing to do.
TEST_F(SecondaryDialogs, Screenshots)
{
    const char* folder = std::getenv("KXRA_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == 0)
        GTEST_SKIP() << "KXRA_SCREENSHOT_DIR not set";
    const std::filesystem::path out(folder);
    auto save = [&](QWidget& window, const char* name) {
        window.show();
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(QString::fromStdString((out / name).string())));
    };
    auto pinDialog = openPinDialog();
    ScriptedPerson person(pinDialog->port());
    pinDialog->start();
    save(*pinDialog, "pin-unlock-dialog.png");

    test::ScriptedUi unused;
    flows::FlowContext context { m_drive.context(), m_drive.state(), unused, m_drive.platform() };
    flows::LibraryDriveOps ops(m_drive.context(), m_drive.services().host);
    for (const bool full : { false, true }) {
        m_drive.state().UserModeDrive = full;
        ui::UserFormatDialog format(
            context, ops, {}, nullptr, std::make_unique<ui::CapsLockState>("/nonexistent", false));
        format.start();
        save(format, full ? "full-format-dialog.png" : "user-format-dialog.png");
    }
    m_drive.state().UserModeDrive = false;
    for (const bool expired : { false, true }) {
        ui::FirstUseChangeDialog notice(expired);
        save(notice, expired ? "password-expired-dialog.png" : "first-use-change-dialog.png");
    }
    const auto prompt = ui::makePreviousPasswordPrompt(nullptr);
    save(*prompt, "previous-password-prompt.png");
}

} // namespace
} // namespace kxra::test
