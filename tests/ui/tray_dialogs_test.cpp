// The resident program's window and its settings dialog with QTest: the tray menu's
// three commands with their texts, the settings dialog opened from the menu and kept
// on OK, Cancel changing nothing, exit and uninstall ending the program.

#include "platform/fake/fake_services.h"
#include "strings/message_ids.h"
#include "support/temp_dir.h"
#include "ui/dialogs/autorun_settings_dialog.h"
#include "ui/dialogs/reduru_zi_dialog.h"
#include "ui_test_support.h"
#include "vdrive/virtual_bus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

struct TrayWindow {
    TempDir dir;
    platform::FakeServices services { dir.path().string() };
    vdrive::VirtualDeviceBus bus { dir.path() / "vbus" };
    platform::Platform platform = services.platform(bus);
    ui::QtUiPort port { nullptr };
    ScriptedPerson person { port };
    ui::ReduRuziDialog tray { platform, port, "/installed/reduruzi.exe" };

    QAction* command(int id) { return tray.trayMenu()->findChild<QAction*>(QString::number(id)); }
};

// Runs fn on the modal dialog once it is open (from inside its event loop).
void whenModalOpens(std::function<void(QWidget*)> fn)
{
    QTimer::singleShot(0, [fn = std::move(fn)] {
        if (QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000))
            fn(QApplication::activeModalWidget());
    });
}

TEST(ReduRuziDialog, HiddenWindowWithTheTrayMenu)
{
    TrayWindow w;
    w.tray.show();
    EXPECT_FALSE(w.tray.isVisible());
    EXPECT_EQ(w.tray.trayIcon()->toolTip(), QStringLiteral("Redu Ruzi"));
    const auto actions = w.tray.trayMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    const std::pair<const char*, const char*> expected[]
        = { { "40003", "Settings" }, { "40002", "UnInstall" }, { "57665", "Exit" } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(expected[i].first));
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].second));
    }
    QSignalSpy finished(&w.tray, &ui::ReduRuziDialog::finishedProgram);
    w.command(57665)->trigger();
    EXPECT_EQ(finished.count(), 1);
}

// The tray picture is worked out pixel by pixel; it must be the key a painter draws
// (a ring and two strokes 3 px wide, antialiased), not merely some picture: a stroke
// moved by one pixel differs by most of the colour range along its whole length.
TEST(ReduRuziDialog, TrayPictureIsTheKeyAPainterDraws)
{
    TrayWindow w;
    const QImage picture
        = w.tray.trayIcon()->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    QImage drawn(32, 32, QImage::Format_RGB32);
    drawn.fill(QColor(0x1f, 0x3a, 0x5f));
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QPointF(11, 16), 6, 6);
    painter.drawLine(QPointF(17, 16), QPointF(28, 16));
    painter.drawLine(QPointF(24, 16), QPointF(24, 21));
    painter.end();
    int largest = 0;
    long total = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb a = picture.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            const int difference = std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)) });
            largest = std::max(largest, difference);
            total += difference;
        }
    }
    EXPECT_LE(largest, 80) << "a pixel far from the painter's";
    EXPECT_LE(total / (32 * 32), 4) << "the picture as a whole differs";
}

TEST(ReduRuziDialog, SettingsFromTheMenuKeptOnOkAndLeftOnCancel)
{
    for (bool ok : { true, false }) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TrayWindow w;
        w.services.settings.writeInt("autorun", "use_autorun", 1);
        w.services.settings.writeInt("autorun", "target", 1);
        bool seen = false;
        whenModalOpens([&](QWidget* dialog) {
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Software-AutoRun Setting   Ver1.80"));
            auto* use = controlOf<QCheckBox>(dialog, 1040);
            EXPECT_TRUE(use->isChecked());
            EXPECT_TRUE(controlOf<QRadioButton>(dialog, 1033)->isChecked());
            EXPECT_FALSE(controlOf<QRadioButton>(dialog, 1034)->isEnabled()); // not installed
            QTest::mouseClick(use, Qt::LeftButton);
            clickControl(dialog, ok ? 1 : 2);
        });
        w.command(40003)->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(w.services.settings.readInt("autorun", "use_autorun"), ok ? 0 : 1);
        EXPECT_EQ(w.services.settings.readInt("autorun", "target"), 1);
    }
}

TEST(AutoRunSettingsDialog, ShowsTheStoredChoiceAndKeepsOnlyEnabledTargets)
{
    ui::AutoRunSettingsDialog dialog({ false, 3 }, { true, false });
    EXPECT_FALSE(controlOf<QCheckBox>(&dialog, 1040)->isChecked());
    EXPECT_EQ(controlOf<QCheckBox>(&dialog, 1040)->text(), QStringLiteral("Use Software AutoRun feature"));
    EXPECT_EQ(controlOf<QGroupBox>(&dialog, 1041)->title(), QStringLiteral("Software for AutoRun"));
    EXPECT_EQ(controlOf<QRadioButton>(&dialog, 1033)->text(),
        QStringLiteral("VADEVODO.exe or ZARUDEDI_R.exe or ZOZEVA.exe"));
    EXPECT_EQ(controlOf<QRadioButton>(&dialog, 1034)->text(), QStringLiteral("VaultGuard Manager Lite"));
    EXPECT_EQ(controlOf<QRadioButton>(&dialog, 1032)->text(), QStringLiteral("VaultGuard Manager"));
    EXPECT_EQ(controlOf<QPushButton>(&dialog, 2)->text(), QStringLiteral("Cancel"));
    // The stored 3 is selected but disabled: OK keeps the tool on the drive.
    EXPECT_TRUE(controlOf<QRadioButton>(&dialog, 1032)->isChecked());
    EXPECT_EQ(dialog.values().target, 1);
    controlOf<QRadioButton>(&dialog, 1034)->setChecked(true);
    EXPECT_EQ(dialog.values().target, 2);
    EXPECT_FALSE(dialog.values().useAutoRun);
}

TEST(ReduRuziDialog, UninstallFromTheMenuRemovesTheInstallationAndEnds)
{
    TrayWindow w;
    const fs::path copy = w.dir.path() / "appdata/KXRA/reduruzi.exe";
    const fs::path entry = w.dir.path() / "autostart/kestrel-reduruzi.desktop";
    for (const auto& file : { copy, entry }) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    QSignalSpy finished(&w.tray, &ui::ReduRuziDialog::finishedProgram);
    w.person.answerYesNo(false);
    w.command(40002)->trigger();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(fs::exists(copy));
    w.person.answerYesNo(true);
    w.command(40002)->trigger();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(w.person.messageIds(),
        (std::vector<int> { strings::msg::AutoRunUninstallQuestion, strings::msg::AutoRunUninstallCancelled,
            strings::msg::AutoRunUninstallQuestion, strings::msg::AutoRunUninstalled }));
}

// The settings dialog as a person sees it (scripts/screenshots-dialogs).
TEST(AutoRunSettingsDialog, Screenshot)
{
    const char* folder = std::getenv("KXRA_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == 0)
        GTEST_SKIP() << "KXRA_SCREENSHOT_DIR not set";
    ui::AutoRunSettingsDialog dialog({ true, 1 }, { true, false });
    dialog.show();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.grab().save(
        QString::fromStdString((fs::path(folder) / "autorun-settings-dialog.png").string())));
}

} // namespace
} // namespace kxra::test
