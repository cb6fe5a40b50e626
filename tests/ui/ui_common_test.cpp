// The shared pieces of the dialogs: dialog units, the port over widgets (also when a
// worker thread calls it), the flow worker and the Caps Lock sources.

#include "strings/message_ids.h"
#include "support/temp_dir.h"
#include "ui/common/caps_lock_state.h"
#include "ui/common/dialog_units.h"
#include "ui/common/flow_worker.h"
#include "ui/common/qt_ui_port.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

struct UnitCase {
    const char* name;
    int baseX, baseY;
    int x, y, w, h;
    QRect expected;
};

class DialogUnitsTest : public ::testing::TestWithParam<UnitCase> { };

TEST_P(DialogUnitsTest, ConvertsAsWindowsDoes)
{
    const UnitCase& c = GetParam();
    const ui::DialogUnits units(c.baseX, c.baseY);
    EXPECT_EQ(units.rect(c.x, c.y, c.w, c.h), c.expected);
}

// MS Sans Serif 8 gives 6 x 13; Tahoma 8 at 96 dpi 6 x 13; a 7 x 16 font rounds halves up.
INSTANTIATE_TEST_SUITE_P(Rects, DialogUnitsTest,
    ::testing::Values(UnitCase { "origin", 6, 13, 0, 0, 339, 190, QRect(0, 0, 509, 309) },
        UnitCase { "okButton", 6, 13, 180, 15, 50, 14, QRect(270, 24, 75, 23) },
        UnitCase { "roundsHalfUp", 7, 16, 1, 1, 1, 1, QRect(2, 2, 2, 2) },
        UnitCase { "rightColumn", 7, 16, 260, 91, 70, 14, QRect(455, 182, 123, 28) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogUnitsFont, BaseFollowsTheFont)
{
    QFont small;
    small.setPixelSize(10);
    QFont large;
    large.setPixelSize(20);
    const ui::DialogUnits a(small);
    const ui::DialogUnits b(large);
    EXPECT_GT(b.baseX(), a.baseX());
    EXPECT_GT(b.baseY(), a.baseY());
}

class PortWindow : public ::testing::Test {
protected:
    PortWindow()
    {
        auto* edit = new QLineEdit(&window);
        edit->setObjectName("1090");
        auto* label = new QLabel(&window);
        label->setObjectName("1116");
        auto* button = new QPushButton(&window);
        button->setObjectName("1091");
        window.show();
    }
    QDialog window;
    ui::QtUiPort port { &window };
};

TEST_F(PortWindow, ControlsByIdAndTitle)
{
    port.setControlText(0, "VADEVODO");
    port.setControlText(1116, "Starting . . .");
    port.setControlText(1091, "OK");
    port.setControlVisible(1091, false);
    port.setControlEnabled(1090, false);
    EXPECT_EQ(window.windowTitle(), "VADEVODO");
    EXPECT_EQ(port.controlText(1116), "Starting . . .");
    EXPECT_EQ(controlOf<QPushButton>(&window, 1091)->text(), "OK");
    EXPECT_FALSE(controlOf<QPushButton>(&window, 1091)->isVisible());
    // A disabled edit reads as read-only text, not greyed out.
    EXPECT_TRUE(controlOf<QLineEdit>(&window, 1090)->isReadOnly());
    EXPECT_TRUE(controlOf(&window, 1090)->isEnabled());
    EXPECT_EQ(port.controlText(4242), ""); // an unknown control reads empty, nothing breaks
}

TEST_F(PortWindow, WorkerCallsRunOnTheGuiThreadAndWaitForAnswers)
{
    ScriptedPerson person(port);
    person.answerYesNo(true);
    QThread* guiThread = QThread::currentThread();
    std::atomic<bool> labelTouchedOnGui { false };
    QObject::connect(&port, &ui::QtUiPort::messageShown, &port,
        [&] { labelTouchedOnGui = QThread::currentThread() == guiThread; });
    bool answer = false;
    std::string typed;
    ui::FlowWorker worker;
    bool finished = false;
    QObject::connect(&worker, &ui::FlowWorker::finished, [&] { finished = true; });
    typeInto(&window, 1090, "secret");
    worker.start([&] {
        port.setControlText(1116, "from the worker");
        answer = port.askYesNo(
            app::UiMessage { strings::msg::AutoRunInstallQuestion, {}, {}, {}, app::MessageIcon::Question });
        typed = port.controlText(1090);
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(answer);
    EXPECT_TRUE(labelTouchedOnGui);
    EXPECT_EQ(typed, "secret");
    EXPECT_EQ(controlOf<QLabel>(&window, 1116)->text(), "from the worker");
    EXPECT_EQ(person.messageIds(), std::vector<int>({ strings::msg::AutoRunInstallQuestion }));
}

TEST_F(PortWindow, ShutdownAnswersAWaitingWorkerWithoutABox)
{
    // No hook: a box would be modal. The window closes while the worker asks.
    port.beginShutdown();
    ui::FlowWorker worker;
    bool answer = true;
    worker.start([&] {
        answer = port.askYesNo(app::UiMessage { strings::msg::AutoRunInstallQuestion, {}, {}, {}, {} });
    });
    worker.waitWhileDispatching();
    EXPECT_FALSE(answer);
}

TEST_F(PortWindow, EndProcessKeepsTheFirstCode)
{
    std::vector<int> codes;
    port.setEndHandler([&](int code) { codes.push_back(code); });
    port.endProcess(-1);
    port.endProcess(0);
    EXPECT_EQ(codes, std::vector<int>({ -1 }));
    EXPECT_EQ(port.endedWith(), -1);
}

// A real box, no hook: Enter presses the question's default button, which is No for
// every question whose yes destroys data.
TEST_F(PortWindow, EnterAnswersAQuestionWithItsDefault)
{
    struct Case {
        int stringId;
        app::DefaultAnswer defaultAnswer;
        bool expected;
    };
    for (const Case& c : { Case { strings::msg::UserFormatQuestion, app::DefaultAnswer::No, false },
             Case { strings::msg::FullFormatQuestion, app::DefaultAnswer::No, false },
             Case { strings::msg::DeleteQuestion, app::DefaultAnswer::No, false },
             Case { strings::msg::AutoRunInstallQuestion, app::DefaultAnswer::Yes, true } }) {
        SCOPED_TRACE(c.stringId);
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            defaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        app::UiMessage question { c.stringId, { "DESK-1" }, {}, {}, app::MessageIcon::Exclamation };
        question.defaultAnswer = c.defaultAnswer;
        EXPECT_EQ(port.askYesNo(question), c.expected);
        EXPECT_EQ(defaultButton, c.expected ? QMessageBox::Yes : QMessageBox::No);
    }
}

TEST(PasswordMask, PasswordEditsShowAStarPerCharacter)
{
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), '*');
}

struct LedCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> leds; // folder, brightness
    std::optional<bool> expected;
};

class CapsLockLeds : public ::testing::TestWithParam<LedCase> { };

TEST_P(CapsLockLeds, ReadsAnyKeyboardsLed)
{
    TempDir root;
    for (const auto& [folder, brightness] : GetParam().leds) {
        std::filesystem::create_directories(root.path() / folder);
        std::ofstream(root.path() / folder / "brightness") << brightness;
    }
    EXPECT_EQ(ui::CapsLockState::fromLeds(root.path().string()), GetParam().expected);
    ui::CapsLockState state(root.path().string(), false);
    EXPECT_EQ(state.read(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Leds, CapsLockLeds,
    ::testing::Values(LedCase { "noLeds", {}, std::nullopt },
        LedCase { "otherLedsOnly", { { "input3::numlock", "1\n" } }, std::nullopt },
        LedCase { "off", { { "input3::capslock", "0\n" } }, false },
        LedCase { "on", { { "input3::capslock", "1\n" } }, true },
        LedCase {
            "secondKeyboardOn", { { "input3::capslock", "0\n" }, { "input9::capslock", "1\n" } }, true },
        LedCase { "unreadable", { { "input3::capslock", "x" } }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
