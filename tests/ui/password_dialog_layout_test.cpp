// Each layout the admission chooses, on a virtual drive in the state that calls for
// it, against the controls the layout shows and hides, their labels, the masks and
// the window's height; the Option panel round trip and the administrator's switch
// that hides User Format.

#include "dialog_on_drive.h"
#include "flows/password/option_panel.h"
#include "ui/password/password_dialog_template.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace kxra::test {
namespace {

// The controls whose visibility a layout decides.
const std::vector<int> kLayoutControls
    = { 1090, 1110, 1087, 1088, 1089, 1091, 2, 1030, 1092, 1169, 1185, 1020, 1168, 1184, 1043, 1044 };

struct LayoutCase {
    const char* name;
    std::function<vdrive::CreateOptions()> options;
    std::function<void(DialogOnDrive&)> prepare; // page edits before the dialog starts
    flows::Layout layout;
    std::set<int> shown;
    std::vector<std::pair<int, const char*>> texts; // labels and captions
    std::set<int> masked; // edits that show "*"
    int growthK; // the height added to the compact window, in 300ths of the full height
    int capsIndicator;
    bool expiredNotice = false; // a registration demanded after the password expired
};

vdrive::CreateOptions withPassword(bool firstUseChange, int failLimit = 10, std::uint32_t pinBase = 0)
{
    vdrive::CreateOptions o;
    o.initialPassword = "Start-1234";
    o.firstUseChange = firstUseChange;
    o.failLimit = failLimit;
    o.pinBase = pinBase;
    return o;
}

void hintsOn(DialogOnDrive& d)
{
    d.editPage(5, [](drive::ConfigPage& p) { p[257] = 0; });
}

class PasswordDialogLayout : public ::testing::TestWithParam<LayoutCase> { };

TEST_P(PasswordDialogLayout, ShowsTheControlsOfItsLayout)
{
    const LayoutCase& c = GetParam();
    DialogOnDrive d(c.options());
    if (c.prepare)
        c.prepare(d);
    ASSERT_TRUE(d.admit());
    ASSERT_EQ(d.layout(), c.layout) << ::testing::PrintToString(d.person->texts());
    EXPECT_TRUE(d.state.SessionReady.load());

    std::set<int> shown;
    for (int id : kLayoutControls) {
        if (d.visible(id))
            shown.insert(id);
    }
    EXPECT_EQ(shown, c.shown);
    for (const auto& [id, expected] : c.texts)
        EXPECT_EQ(d.text(id).toStdString(), expected) << "control " << id;
    for (int id : { 1090, 1110, 1087, 1088, 1089 }) {
        const bool masked = controlOf<QLineEdit>(d.dialog.get(), id)->echoMode() == QLineEdit::Password;
        EXPECT_EQ(masked, c.masked.count(id) == 1) << "edit " << id;
    }
    const QSize full = d.dialog->fullSize();
    EXPECT_EQ(d.dialog->width(), ui::compactWidth(full.width()));
    EXPECT_EQ(d.dialog->height(), ui::compactHeight(full.height()) + ui::growth(full.height(), c.growthK));
    EXPECT_EQ(d.dialog->capsIndicatorId(), c.capsIndicator);
    // A demanded change is announced first, before its layout shows; so is a demanded
    // registration whose password expired.
    EXPECT_EQ(d.firstUseNotices, c.layout == flows::Layout::Change || c.expiredNotice ? 1 : 0);
    EXPECT_FALSE(d.noticeOverLayout);
    EXPECT_FALSE(d.exitCode.has_value());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PasswordDialogLayout,
    ::testing::Values(
        LayoutCase { "registerWithHint", [] { return vdrive::CreateOptions {}; }, nullptr,
            flows::Layout::Register, { 1090, 1110, 1087, 1091, 2, 1030, 1169, 1185, 1043 },
            { { 1098, "Password" }, { 1097, "Password(confirm)" }, { 1094, "Hint" },
                { 1112, "Password Policy:" }, { 1169, "case-sensitive = yes" }, { 1185, "length >= 4" } },
            { 1090, 1110, 1088 }, 160, 1120 },
        LayoutCase { "registerWithoutHint", [] { return withPassword(false); },
            [](DialogOnDrive& d) {
                // The drive uses no hints (its default); registration demanded.
                d.editPage(1, [](drive::ConfigPage& p) { p[192] = 2; });
            },
            flows::Layout::Register, { 1090, 1110, 1091, 2, 1030, 1169, 1185, 1043 },
            { { 0, "REGISTER: Please type Password.              Ver1.80" } }, { 1090, 1110, 1088 }, 160,
            1120 },
        LayoutCase { "changeAtFirstUse", [] { return withPassword(true); }, hintsOn, flows::Layout::Change,
            { 1090, 1110, 1087, 1088, 1089, 1091, 2, 1030, 1020, 1168, 1184 },
            { { 1094, "New Password" }, { 1112, "New Password\n(confirm)" }, { 1111, "New Hint" },
                { 0, "CHANGE: Please type New Password and New Hint." } },
            { 1090, 1087, 1088 }, 230, 1119 },
        LayoutCase { "unlock", [] { return withPassword(false); }, hintsOn, flows::Layout::Unlock,
            { 1090, 1110, 1091, 2, 1030, 1092, 1043 },
            { { 1098, "Password" }, { 1097, "Hint" }, { 1092, "Change Password" } }, { 1090, 1087, 1088 },
            160, 1120 },
        LayoutCase { "unlockWithoutHintChangeForbidden", [] { return withPassword(false); },
            [](DialogOnDrive& d) { d.editPage(3, [](drive::ConfigPage& p) { p[16] = 1; }); },
            flows::Layout::Unlock, { 1090, 1091, 2, 1030, 1043 }, {}, { 1090, 1087, 1088 }, 160, 1120 },
        LayoutCase { "lockedWithPinBase", [] { return withPassword(false, 3, 0x5A5A); },
            [](DialogOnDrive& d) {
                hintsOn(d);
                d.editPage(3, [](drive::ConfigPage& p) { p[1] = 4; }); // four failures over a limit of 3
            },
            flows::Layout::Unlock, { 1090, 1110, 1091, 2, 1030, 1092, 1043 }, { { 1092, "Pin-code unlock" } },
            { 1090, 1087, 1088 }, 160, 1120 },
        LayoutCase { "passwordExpired",
            [] {
                auto o = withPassword(false);
                o.validityDays = 30;
                return o;
            },
            [](DialogOnDrive& d) {
                hintsOn(d);
                // Set 40 days before the fixture clock's start.
                d.editPage(3, [](drive::ConfigPage& p) {
                    const std::uint32_t set = 1767225600u - 40u * 86400u;
                    for (int i = 0; i < 4; ++i)
                        p[114 + i] = static_cast<std::uint8_t>(set >> (8 * i));
                });
            },
            flows::Layout::Change, { 1090, 1110, 1087, 1088, 1089, 1091, 2, 1030, 1020, 1168, 1184 },
            { { 1094, "New Password" } }, { 1090, 1087, 1088 }, 230, 1119 },
        LayoutCase { "registrationDemandedAfterExpiry",
            [] {
                auto o = withPassword(false);
                o.validityDays = 30;
                return o;
            },
            [](DialogOnDrive& d) {
                d.editPage(1, [](drive::ConfigPage& p) { p[192] = 2; });
                d.editPage(3, [](drive::ConfigPage& p) {
                    const std::uint32_t set = 1767225600u - 40u * 86400u;
                    for (int i = 0; i < 4; ++i)
                        p[114 + i] = static_cast<std::uint8_t>(set >> (8 * i));
                });
            },
            flows::Layout::Register, { 1090, 1110, 1091, 2, 1030, 1169, 1185, 1043 }, {},
            { 1090, 1110, 1088 }, 160, 1119, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordDialogStart, StartsCompactWithTheStartingStatus)
{
    DialogOnDrive d;
    ui::PasswordDialogOptions options;
    options.capsLockLeds = d.leds.path().string();
    options.capsLockFromX11 = false;
    ui::PasswordDialog dialog(d.desktop, options);
    dialog.show();
    const QSize full = dialog.fullSize();
    EXPECT_EQ(full, QSize(dialog.units().x(339), dialog.units().y(190)));
    EXPECT_EQ(dialog.size(),
        QSize(full.width() - full.width() * 140 / 590, full.height() - full.height() * 230 / 300));
    EXPECT_EQ(dialog.windowTitle(), "VADEVODO");
    EXPECT_EQ(controlOf<QLabel>(&dialog, 1116)->text(), "Starting . . .");
    for (int id : { 1090, 1091, 2, 1092, 1030, 1084, 1190, 1043, 1044 })
        EXPECT_FALSE(controlOf(&dialog, id)->isVisibleTo(&dialog)) << id;
    EXPECT_FALSE(controlOf(&dialog, 1031)->isEnabled());
    EXPECT_FALSE(controlOf(&dialog, 1100)->isEnabled());
    EXPECT_TRUE(controlOf<QCheckBox>(&dialog, 1044)->isChecked());
    // Every control of the template sits at its place in dialog units.
    for (const auto& t : ui::kPasswordDialogTemplate)
        EXPECT_EQ(controlOf(&dialog, t.id)->geometry(), dialog.units().rect(t.x, t.y, t.width, t.height))
            << t.id;
}

TEST(PasswordDialogStart, CapsLockIndicatorFollowsTheKeyboardLed)
{
    DialogOnDrive d(withPassword(false));
    std::filesystem::create_directories(d.leds.path() / "input7::capslock");
    std::ofstream(d.leds.path() / "input7::capslock" / "brightness") << "1\n";
    ASSERT_TRUE(d.admit());
    d.dialog->updateCapsIndicator();
    EXPECT_TRUE(d.visible(1120));
    EXPECT_FALSE(d.visible(1119));
    EXPECT_FALSE(d.visible(1118));
    EXPECT_EQ(d.text(1120), "Caps Lock: ON");
    std::ofstream(d.leds.path() / "input7::capslock" / "brightness") << "0\n";
    QTest::keyClick(controlOf(d.dialog.get(), 1090), Qt::Key_CapsLock); // a key press updates it
    EXPECT_TRUE(waitUntil([&] { return !d.visible(1120); }, 2000));
}

TEST(OptionPanel, OpensAndFoldsBackToTheExactWidthCaptionAndTitle)
{
    DialogOnDrive d(withPassword(false));
    ASSERT_TRUE(d.admit());
    const QSize before = d.dialog->size();
    const QString title = d.dialog->windowTitle();
    ASSERT_TRUE(d.press(1030));
    EXPECT_EQ(d.dialog->width(), before.width() + d.dialog->fullSize().width() * 140 / 590);
    EXPECT_EQ(d.text(1030), "Back");
    EXPECT_EQ(d.dialog->windowTitle(), "Option");
    EXPECT_TRUE(d.visible(1100));
    EXPECT_TRUE(d.control(1031)->isEnabled());
    EXPECT_TRUE(d.control(1100)->isEnabled());
    EXPECT_TRUE(d.control(1043)->isEnabled());
    EXPECT_FALSE(d.control(1092)->isEnabled());
    ASSERT_TRUE(d.press(1030));
    EXPECT_EQ(d.dialog->size(), before);
    EXPECT_EQ(d.text(1030), "Option");
    EXPECT_EQ(d.dialog->windowTitle(), title);
    EXPECT_FALSE(d.control(1031)->isEnabled());
    EXPECT_FALSE(d.control(1100)->isEnabled());
    EXPECT_FALSE(d.control(1043)->isEnabled());
    EXPECT_TRUE(d.control(1092)->isEnabled());
    EXPECT_TRUE(d.person->messageIds().empty()) << ::testing::PrintToString(d.person->texts());
}

TEST(OptionPanel, AnAntivirusModelShowsTheAntivirusVersionInTheTitle)
{
    auto options = withPassword(false);
    options.model = "QVX7-PKDLU"; // without the program on its management unit
    DialogOnDrive d(options);
    ASSERT_TRUE(d.admit());
    EXPECT_FALSE(d.visible(1044)) << "a system without a Windows version bit keeps the box hidden";
    ASSERT_TRUE(d.press(1030));
    EXPECT_EQ(d.dialog->windowTitle(), QString("Option") + QString(30, ' ') + "TMUSB Ver---");
}

TEST(OptionPanel, AdministratorsSwitchHidesUserFormat)
{
    DialogOnDrive d(withPassword(false));
    d.editPage(3, [](drive::ConfigPage& p) { p[15] = 1; });
    ASSERT_TRUE(d.admit());
    ASSERT_TRUE(d.press(1030));
    EXPECT_FALSE(d.visible(1100));
    EXPECT_TRUE(d.visible(1031));
}

TEST(OptionPanel, UserFormatFoldsThePanelAndHandsOver)
{
    DialogOnDrive d(withPassword(false));
    ASSERT_TRUE(d.admit());
    const QSize before = d.dialog->size();
    ASSERT_TRUE(d.press(1030));
    ASSERT_TRUE(d.press(1100));
    EXPECT_EQ(d.dialog->size(), before);
    EXPECT_EQ(d.seamsCalled, std::vector<std::string>({ "userFormat" }));
}

} // namespace
} // namespace kxra::test
