// The AutoLogin sheet driven with QTest on the offscreen platform, opened the way a
// person opens it: "AutoLogin setup" ticked in the password dialog and the right
// password typed. Registration, its refusals and both deletions are judged by the
// rows shown, the messages and the drive's pages 12 and 13; the user unit stays closed.

#include "dialog_on_drive.h"
#include "drive/hap_pages.h"
#include "flows/autologin/autologin_entries.h"
#include "strings/message_ids.h"
#include "ui/dialogs/autologin_sheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kxra::test {
namespace {

constexpr const char* kPassword = kDrivePassword;

class AutoLoginSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.ownAutoLoginSheet = true;
        d.editPage(3, [](drive::ConfigPage& p) { p[121] = 1; }); // the administrator allows AutoLogin
        ASSERT_TRUE(d.admit());
        ASSERT_EQ(d.layout(), flows::Layout::Unlock);
    }

    // Option, tick 1043, the password, OK: the sheet opens on its first page.
    ui::CSheetAutoLogin* openSheet()
    {
        if (!d.dialog->optionPanel().open) {
            EXPECT_TRUE(d.press(1030));
        }
        if (!controlOf<QCheckBox>(d.dialog.get(), 1043)->isChecked())
            clickControl(d.dialog.get(), 1043);
        d.type(1090, kPassword);
        EXPECT_TRUE(d.press(1091));
        ui::CSheetAutoLogin* sheet = nullptr;
        waitUntil([&] {
            sheet = d.dialog->findChild<ui::CSheetAutoLogin*>();
            return sheet != nullptr && sheet->isVisible() && !sheet->busy();
        });
        if (sheet != nullptr)
            person = std::make_unique<ScriptedPerson>(sheet->port());
        return sheet;
    }
    // Presses a control of the sheet and waits until its work on the drive is done.
    void press(ui::CSheetAutoLogin* sheet, int id)
    {
        clickControl(sheet, id);
        ASSERT_TRUE(waitUntil([sheet] { return !sheet->busy(); }));
    }
    void registerAs(ui::CSheetAutoLogin* sheet, const QString& idName)
    {
        auto* edit = controlOf<QLineEdit>(sheet, 1077);
        edit->clear();
        typeInto(sheet, 1077, idName);
        press(sheet, 1078);
    }
    int lastMessage() const { return person->messageIds().empty() ? -1 : person->messageIds().back(); }
    static QStringList rowTexts(QTreeWidget* list, int column = 0)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    static void select(QTreeWidget* list, int row) { list->topLevelItem(row)->setSelected(true); }
    bool userAreaOpen() { return d.userAreaOpen(); }
    std::string idNameOnDrive()
    {
        drive::ConfigPage p13 = d.page(13);
        const drive::HAP13 hap(p13);
        return hap.autoLoginIdNameChosen() ? hap.autoLoginIdName() : std::string();
    }

    DialogOnDrive d { registeredDrive() };
    std::unique_ptr<ScriptedPerson> person;
};

TEST_F(AutoLoginSheet, TheTickAsksForThePasswordAndClearingItRestoresTheDialog)
{
    ASSERT_TRUE(d.press(1030));
    const QString title = d.dialog->windowTitle();
    clickControl(d.dialog.get(), 1043);
    EXPECT_EQ(d.dialog->windowTitle(), "AUTOLOGIN SETUP: Please type the password then press OK.");
    for (int id : { 1031, 1100, 1190 })
        EXPECT_FALSE(d.control(id)->isEnabled()) << id;
    clickControl(d.dialog.get(), 1043);
    EXPECT_EQ(d.dialog->windowTitle(), title);
    for (int id : { 1031, 1100, 1190 })
        EXPECT_TRUE(d.control(id)->isEnabled()) << id;
}

TEST_F(AutoLoginSheet, RegistersThisPcAndDeletesItFromTheFirstPage)
{
    auto* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(userAreaOpen()) << "the right password with the tick opens the sheet, not the drive";
    EXPECT_FALSE(d.dialog->optionPanel().open) << "the panel folded before the sheet opened";
    EXPECT_FALSE(controlOf<QCheckBox>(d.dialog.get(), 1043)->isChecked());
    EXPECT_EQ(sheet->windowTitle(), "AutoLogin Setup");
    EXPECT_EQ(sheet->tabs()->tabText(0), "Registered PC");
    EXPECT_EQ(sheet->tabs()->tabText(1), "Registered USB memory");
    EXPECT_FALSE(controlOf(sheet, 1)->isVisibleTo(sheet)) << "OK is hidden";
    EXPECT_EQ(controlOf<QPushButton>(sheet, 2)->text(), "Back");
    EXPECT_EQ(controlOf<QLineEdit>(sheet, 1074)->text(), "TESTHOST");
    EXPECT_TRUE(controlOf<QLineEdit>(sheet, 1074)->isReadOnly());
    EXPECT_EQ(controlOf<QLabel>(sheet, 1091)->text(), "Please type the ID name(length>=4) and press Regist.");
    auto* idName = controlOf<QLineEdit>(sheet, 1077);
    EXPECT_FALSE(idName->isReadOnly());
    EXPECT_EQ(idName->maxLength(), 16);
    auto* list = controlOf<QTreeWidget>(sheet, 1081);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(1), "User Name:");

    registerAs(sheet, "ABC");
    EXPECT_EQ(lastMessage(), strings::msg::IdNameTooShort) << "an ID name of three characters";
    EXPECT_EQ(list->topLevelItemCount(), 0);
    registerAs(sheet, "ABCD");
    EXPECT_EQ(lastMessage(), strings::msg::AutoLoginRegisteredFirst) << "the first registration on the drive";
    EXPECT_EQ(rowTexts(list), QStringList { "TESTHOST" });
    EXPECT_EQ(rowTexts(list, 1), QStringList { "tester" });
    EXPECT_EQ(idNameOnDrive(), "ABCD");
    EXPECT_TRUE(idName->isReadOnly()) << "the ID name is fixed while a PC is registered";
    EXPECT_EQ(controlOf<QLabel>(sheet, 1091)->text(), "Please press Regist.");
    press(sheet, 1078);
    EXPECT_EQ(lastMessage(), strings::msg::AutoLoginAlreadyRegistered) << "registered twice on one PC";
    EXPECT_EQ(list->topLevelItemCount(), 1);

    press(sheet, 1079);
    EXPECT_EQ(lastMessage(), strings::msg::SelectPcName) << "Delete with no row selected";
    select(list, 0);
    person->answerYesNo(false);
    press(sheet, 1079);
    EXPECT_EQ(person->texts().back(), "Do you delete the TESTHOST?");
    EXPECT_EQ(list->topLevelItemCount(), 1) << "answered no";
    select(list, 0);
    person->answerYesNo(true);
    press(sheet, 1079);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(idNameOnDrive(), "") << "the last PC took the ID name with it";
    EXPECT_TRUE(idName->text().isEmpty());
    EXPECT_FALSE(idName->isReadOnly());
    press(sheet, 1079);
    EXPECT_EQ(lastMessage(), strings::msg::NothingRegistered) << "Delete on an empty list";

    clickControl(sheet, 2);
    ASSERT_TRUE(waitUntil([&] { return d.dialog->findChild<ui::CSheetAutoLogin*>() == nullptr; }));
    const auto& typed = d.state.TypedPassword;
    EXPECT_TRUE(std::all_of(typed.data(), typed.data() + typed.size(), [](std::uint8_t b) { return b == 0; }))
        << "the verified password is wiped when the sheet closes";
    EXPECT_FALSE(userAreaOpen());
}

TEST_F(AutoLoginSheet, TheSecondPageListsTheDriveAndItsDeleteTakesTheSlotToo)
{
    auto* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    registerAs(sheet, "OFFICE-STICK");
    ASSERT_EQ(lastMessage(), strings::msg::AutoLoginRegisteredFirst);
    sheet->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([sheet] { return !sheet->busy(); }));
    auto* list = controlOf<QTreeWidget>(sheet, 1082);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(rowTexts(list), QStringList { "OFFICE-STICK" });
    EXPECT_FALSE(rowTexts(list, 1).front().isEmpty()) << "the date";

    press(sheet, 1083);
    EXPECT_EQ(lastMessage(), strings::msg::SelectIdName) << "Delete with no row selected";
    select(list, 0);
    person->answerYesNo(true);
    press(sheet, 1083);
    EXPECT_EQ(person->texts().back(), "Do you delete the OFFICE-STICK?");
    EXPECT_EQ(list->topLevelItemCount(), 0);
    drive::ConfigPage p12 = d.page(12);
    EXPECT_FALSE(drive::HAP12(p12).firstSlot().inUse()) << "the attached drive's slot of this registration";
    EXPECT_EQ(idNameOnDrive(), "");
    EXPECT_TRUE(flows::AutoLoginEntries(d.drive.services().settings, nullptr).read(1).free());

    sheet->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([sheet] { return !sheet->busy(); }));
    EXPECT_EQ(controlOf<QTreeWidget>(sheet, 1081)->topLevelItemCount(), 0);
}

// With KXRA_SCREENSHOT_DIR set (scripts/screenshots-dialogs), both pages with one
// registered row each are saved as PNGs there; otherwise there is nothing to do.
TEST_F(AutoLoginSheet, Screenshots)
{
    const char* folder = std::getenv("KXRA_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == 0)
        GTEST_SKIP() << "KXRA_SCREENSHOT_DIR not set";
    auto* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    registerAs(sheet, "OFFICE-STICK");
    auto save = [&](const char* name) {
        QTest::qWait(50);
        EXPECT_TRUE(sheet->grab().save(QString::fromUtf8(folder) + "/" + name));
    };
    save("autologin-registered-pc.png");
    sheet->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([sheet] { return !sheet->busy(); }));
    save("autologin-registered-usb-memory.png");
}

} // namespace
} // namespace kxra::test
