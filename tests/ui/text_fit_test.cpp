// Every layout of the password dialog and every other window, in English and in
// Japanese, with the font the program draws in: no control's text may be cut off or
// run into its neighbour. With KXRA_SCREENSHOT_DIR set (scripts/screenshots-dialogs)
// each window is also saved there as <window>-<en|ja>.png.

#include "dialog_on_drive.h"
#include "drive/sdm_pages.h"
#include "flows/library_drive_ops.h"
#include "strings/language.h"
#include "support_drive/scripted_ui.h"
#include "text_fit.h"
#include "ui/dialogs/autologin_sheet.h"
#include "ui/dialogs/autorun_change_dialog.h"
#include "ui/dialogs/autorun_settings_dialog.h"
#include "ui/dialogs/first_use_change_dialog.h"
#include "ui/dialogs/no_tray_notice.h"
#include "ui/dialogs/pin_unlock_dialog.h"
#include "ui/dialogs/previous_password_prompt.h"
#include "ui/dialogs/user_format_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QInputDialog>
#include <QMessageBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace kxra::test {
namespace {

using strings::Language;

// Shows the window, lets it lay out, saves its picture when asked, and judges it.
std::vector<std::string> judge(QWidget& window, const std::string& name, Language language)
{
    window.show();
    QTest::qWait(20);
    if (const char* folder = std::getenv("KXRA_SCREENSHOT_DIR"); folder != nullptr && *folder != 0) {
        const auto file = std::filesystem::path(folder)
            / (name + (language == Language::Japanese ? "-ja" : "-en") + ".png");
        EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string())));
    }
    return clippedTexts(&window);
}

vdrive::CreateOptions registered(int failLimit = 10, std::uint32_t pinBase = 0)
{
    vdrive::CreateOptions o;
    o.initialPassword = kDrivePassword;
    o.firstUseChange = false;
    o.failLimit = failLimit;
    o.pinBase = pinBase;
    return o;
}

void hintsOn(DialogOnDrive& d)
{
    d.editPage(5, [](drive::ConfigPage& p) { p[257] = 0; });
}

// The password dialog admitted on a drive in the state that calls for a layout.
std::vector<std::string> passwordDialog(const std::string& name, Language language,
    vdrive::CreateOptions options, const std::function<void(DialogOnDrive&)>& prepare,
    const std::function<void(DialogOnDrive&)>& after = {})
{
    DialogOnDrive d(std::move(options));
    if (prepare)
        prepare(d);
    strings::setLanguageOverride(language);
    if (!d.admit())
        return { "the admission did not end" };
    if (after)
        after(d);
    return judge(*d.dialog, name, language);
}

// A drive admitted by hand, for the windows the password dialog opens.
struct AdmittedDrive {
    AdmittedDrive()
        : drive(options())
    {
        auto& state = drive.state();
        state.Device = drive.manageUnit();
        state.UserDevPath = drive.userUnit().DevPath;
        drive::ConfigPage p2 {};
        EXPECT_EQ(drive::SDM_LoadPage(drive.context(), drive.manageUnit(), 2, &p2), 0);
        std::copy_n(p2.begin(), 128, state.AdmittedIdentity.begin());
        std::copy_n(p2.begin() + 192, 64, state.IdName.begin());
        drive::ConfigPage p3 {};
        EXPECT_EQ(drive::SDM_LoadPage(drive.context(), drive.manageUnit(), 3, &p3), 0);
        p3[1] = 4; // locked: three allowed, four typed
        EXPECT_EQ(drive::SDM_SavePage(drive.context(), drive.manageUnit(), 3, &p3), 0);
    }
    static vdrive::CreateOptions options()
    {
        auto o = registered(3, 0x2468ACE1);
        o.recoveryAllowed = true;
        o.idName = "ALICE-DRIVE";
        return o;
    }
    VirtualDriveFixture drive;
};

std::vector<std::string> formatDialog(const std::string& name, Language language, bool full)
{
    AdmittedDrive admitted;
    strings::setLanguageOverride(language);
    admitted.drive.state().UserModeDrive = full;
    test::ScriptedUi unused;
    flows::FlowContext context { admitted.drive.context(), admitted.drive.state(), unused,
        admitted.drive.platform() };
    flows::LibraryDriveOps ops(admitted.drive.context(), admitted.drive.services().host);
    ui::UserFormatDialog format(
        context, ops, {}, nullptr, std::make_unique<ui::CapsLockState>("/nonexistent", false));
    format.start();
    return judge(format, name, language);
}

// The AutoLogin sheet on one of its two pages, reached as a person reaches it: Option,
// "AutoLogin setup", the password, OK.
std::vector<std::string> autoLoginSheet(const std::string& name, Language language, int page)
{
    DialogOnDrive d(registered());
    d.ownAutoLoginSheet = true;
    d.editPage(3, [](drive::ConfigPage& p) { p[121] = 1; }); // the administrator allows AutoLogin
    strings::setLanguageOverride(language);
    if (!d.admit() || !d.press(1030))
        return { "the dialog did not open its option panel" };
    clickControl(d.dialog.get(), 1043);
    d.type(1090, kDrivePassword);
    d.press(1091);
    ui::CSheetAutoLogin* sheet = nullptr;
    waitUntil([&] {
        sheet = d.dialog->findChild<ui::CSheetAutoLogin*>();
        return sheet != nullptr && sheet->isVisible() && !sheet->busy();
    });
    if (sheet == nullptr)
        return { "the sheet did not open" };
    ScriptedPerson person(sheet->port());
    sheet->tabs()->setCurrentIndex(page);
    waitUntil([sheet] { return !sheet->busy(); });
    return judge(*sheet, name, language);
}

struct FitCase {
    const char* name;
    std::function<std::vector<std::string>(const std::string&, Language)> clipped;
};

const FitCase kWindows[] = {
    { "register",
        [](const std::string& n, Language l) {
            return passwordDialog(n, l, vdrive::CreateOptions {}, nullptr);
        } },
    { "change",
        [](const std::string& n, Language l) {
            auto o = registered();
            o.firstUseChange = true;
            return passwordDialog(n, l, o, hintsOn);
        } },
    { "unlock",
        [](const std::string& n, Language l) { return passwordDialog(n, l, registered(), hintsOn); } },
    { "lockedPin",
        [](const std::string& n, Language l) {
            return passwordDialog(n, l, registered(3, 0x5A5A), [](DialogOnDrive& d) {
                hintsOn(d);
                d.editPage(3, [](drive::ConfigPage& p) { p[1] = 4; });
            });
        } },
    { "changeByButton",
        [](const std::string& n, Language l) {
            return passwordDialog(n, l, registered(), hintsOn, [](DialogOnDrive& d) { d.press(1092); });
        } },
    { "optionPanel",
        [](const std::string& n, Language l) {
            auto o = registered();
            o.model = "QVX7-PKDLU"; // an antivirus model: the title carries its version
            return passwordDialog(n, l, o, hintsOn, [](DialogOnDrive& d) {
                d.press(1030);
                controlOf<QCheckBox>(d.dialog.get(), 1044)->show();
            });
        } },
    { "starting",
        [](const std::string& n, Language l) {
            DialogOnDrive d;
            strings::setLanguageOverride(l);
            ui::PasswordDialogOptions options;
            options.capsLockLeds = d.leds.path().string();
            options.capsLockFromX11 = false;
            ui::PasswordDialog dialog(d.desktop, options);
            return judge(dialog, n, l);
        } },
    { "pinUnlock",
        [](const std::string& n, Language l) {
            AdmittedDrive admitted;
            strings::setLanguageOverride(l);
            ui::PinUnlockDialog dialog(
                admitted.drive.context(), admitted.drive.state(), admitted.drive.platform());
            ScriptedPerson person(dialog.port());
            dialog.start();
            return judge(dialog, n, l);
        } },
    { "userFormat", [](const std::string& n, Language l) { return formatDialog(n, l, false); } },
    { "fullFormat", [](const std::string& n, Language l) { return formatDialog(n, l, true); } },
    { "firstUseChange",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            ui::FirstUseChangeDialog notice(false);
            return judge(notice, n, l);
        } },
    { "passwordExpired",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            ui::FirstUseChangeDialog notice(true);
            return judge(notice, n, l);
        } },
    { "previousPassword",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            const auto prompt = ui::makePreviousPasswordPrompt(nullptr);
            return judge(*prompt, n, l);
        } },
    { "autorunSettings",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            ui::AutoRunSettingsDialog dialog({ true, 1 }, { true, true });
            return judge(dialog, n, l);
        } },
    { "autoLoginPcPage", [](const std::string& n, Language l) { return autoLoginSheet(n, l, 0); } },
    { "autoLoginDrivePage", [](const std::string& n, Language l) { return autoLoginSheet(n, l, 1); } },
    { "noTrayNotice",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            ui::showNoTrayNotice(QDBusConnection(QStringLiteral("no bus"))); // no bus: the window
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box != nullptr && box->isVisible() && box->text() == ui::noTrayNoticeText()) {
                    auto clipped = judge(*box, n, l);
                    box->close();
                    return clipped;
                }
            }
            return std::vector<std::string> { "no notice window" };
        } },
    { "autorunRemoved",
        [](const std::string& n, Language l) {
            strings::setLanguageOverride(l);
            ui::AutorunChangeDialog dialog("[autorun]\r\nopen=setup.exe\r\n", "QVX7-PKDLU");
            return judge(dialog, n, l);
        } },
};

class TextFit : public ::testing::TestWithParam<std::tuple<FitCase, Language>> {
protected:
    ~TextFit() override { strings::setLanguageOverride(std::nullopt); }
};

TEST_P(TextFit, EveryTextFitsItsControl)
{
    const auto& [window, language] = GetParam();
    const auto clipped = window.clipped(window.name, language);
    EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);
}

INSTANTIATE_TEST_SUITE_P(Windows, TextFit,
    ::testing::Combine(
        ::testing::ValuesIn(kWindows), ::testing::Values(Language::English, Language::Japanese)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == Language::Japanese ? "_ja" : "_en");
    });

} // namespace
} // namespace kxra::test
