// The password dialog's start-up AutoLogin and its recovery paths: a registered PC
// opens the drive by itself one second after admission, a cancelled or failed attempt
// leaves the unlock layout to type in, and a change cut between page 1 and the user
// area is finished with the previous password asked for in a prompt.

#include "dialog_on_drive.h"
#include "flows/autologin/autologin.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

constexpr const char* kPassword = kDrivePassword;

// Registers this PC as the AutoLogin sheet does after the right password with box 1043
// ticked, then closes the dialog, as a person would before the next start.
void registerThisPc(DialogOnDrive& d)
{
    ASSERT_TRUE(d.admit());
    d.type(1090, kPassword);
    clickControl(d.dialog.get(), 1043);
    ASSERT_TRUE(d.press(1091));
    ASSERT_EQ(d.dialog->lastUnlock().outcome, flows::UnlockOutcome::AutoLoginSetup);
    flows::AutoLoginEntries entries(d.drive.platform().settings, nullptr);
    ASSERT_EQ(
        flows::AutoLogin(d.dialog->flow(), entries).registerThisPc("MYDRIVE"), flows::AutoLoginStatus::Done);
    d.dialog.reset();
    d.state.SessionReady = false;
    d.state.clearTypedPassword();
    d.seamsCalled.clear();
}

// The next start: the attempt places the password and timer 1027 runs the unlock.
TEST(PasswordDialogAutoLogin, ARegisteredPcOpensTheDriveWithoutTyping)
{
    DialogOnDrive d(registeredDrive());
    registerThisPc(d);
    ASSERT_TRUE(d.admit());
    EXPECT_EQ(d.text(1116), "Execute-AutoLogin...");
    EXPECT_FALSE(d.visible(1091)) << "OK is hidden while the stored password is used";
    EXPECT_FALSE(d.visible(1084)) << "Cancel AutoLogin is gone after its three seconds";
    EXPECT_TRUE(d.visible(1043));
    EXPECT_TRUE(waitUntil([&] { return d.monitor; }, 5000));
    EXPECT_TRUE(d.userAreaOpen());
    EXPECT_EQ(d.text(1090), "") << "the password left the edit";
}

// A cancelled attempt, a renamed computer and a right password with 1043 ticked before
// the timer: each ends in the unlock layout, with OK to press and nothing opened.
TEST(PasswordDialogAutoLogin, AnAttemptThatDoesNotOpenLeavesTheUnlockLayout)
{
    enum class Twist { Cancelled, RenamedComputer, SetupTicked };
    for (Twist twist : { Twist::Cancelled, Twist::RenamedComputer, Twist::SetupTicked }) {
        SCOPED_TRACE(static_cast<int>(twist));
        DialogOnDrive d(registeredDrive());
        registerThisPc(d);
        if (twist == Twist::Cancelled)
            d.state.AutoLoginCancelled = true; // the click on 1084 during the three seconds
        if (twist == Twist::RenamedComputer)
            d.drive.services().host.m_computerName = "RENAMED-PC";
        ASSERT_TRUE(d.admit());
        if (twist == Twist::SetupTicked)
            clickControl(d.dialog.get(), 1043);
        EXPECT_TRUE(waitUntil(
            [&] {
                // The sheet opens once the layout is back (after the worker's end).
                const bool sheetDone = twist != Twist::SetupTicked || !d.seamsCalled.empty();
                return sheetDone && d.visible(1091) && !d.dialog->busy()
                    && d.text(0).startsWith("Please type Password.");
            },
            5000))
            << d.text(0).toStdString();
        EXPECT_FALSE(d.monitor);
        EXPECT_FALSE(d.userAreaOpen());
        EXPECT_EQ(d.text(1090), "");
        EXPECT_EQ(d.seamsCalled.size(), twist == Twist::SetupTicked ? 1u : 0u);
    }
}

// Answers each previous-password prompt that opens with the next text.
class PromptAnswers {
public:
    explicit PromptAnswers(QStringList texts)
        : m_texts(std::move(texts))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible() || m_texts.isEmpty())
                return;
            prompt->setTextValue(m_texts.takeFirst());
            prompt->accept();
        });
        m_poll.start(20);
    }

private:
    QStringList m_texts;
    QTimer m_poll;
};

// Page 1 took the new password, the area still the old one: the dialog asks for the
// previous password, a wrong one is not counted and asked again, the right one finishes
// the change and opens the unit with the current password.
TEST(PasswordDialogAutoLogin, ACutChangeIsFinishedWithThePreviousPassword)
{
    DialogOnDrive d(registeredDrive());
    d.changeAreaPassword(kPassword, "Older-5678");
    ASSERT_TRUE(d.admit());
    d.type(1090, kPassword);
    PromptAnswers answers({ "Wrong-0000", "Older-5678" });
    ASSERT_TRUE(d.press(1091));
    EXPECT_TRUE(waitUntil([&] { return d.monitor; }, 10000));
    EXPECT_TRUE(d.userAreaOpen());
    EXPECT_EQ(d.page(3)[1], 0) << "no failure counted";
    const auto texts = d.person->texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(texts[0].find("interrupted"), std::string::npos);
    EXPECT_EQ(texts[1], "The drive does not take this previous password.");
}

} // namespace
} // namespace kxra::test
