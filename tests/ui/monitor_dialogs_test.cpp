// The Autorun.inf notice as a dialog, and the password dialog turned into the hidden
// monitor (DesktopMonitor) on a virtual drive.

#include "drive/area_operations.h"
#include "drive/sdm_private_area.h"
#include "flows/library_drive_ops.h"
#include "support/temp_dir.h"
#include "support_drive/virtual_drive_fixture.h"
#include "ui/dialogs/autorun_change_dialog.h"
#include "ui/dialogs/desktop_monitor.h"
#include "ui_test_support.h"
#include "vdrive/user_volume.h"
#include "vdrive/virtual_file_attributes.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kxra::test {
namespace {

TEST(AutorunChangeDialogTexts, TitleTextsButtonsAndTheFileText)
{
    ui::AutorunChangeDialog dialog("[autorun]\r\nopen=x.exe\r\n", "QVX7-PKDL");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Detect change of the Autorun.inf  (QVX7-PKDL)"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(controlOf<QLabel>(&dialog, 1161)->text(),
        QStringLiteral("Detect change of the Autorun.inf. The Autorun.inf is removed."));
    EXPECT_TRUE(controlOf<QLabel>(&dialog, 1156)->text().startsWith(QStringLiteral("*This USB-memory")));
    auto* text = controlOf<QPlainTextEdit>(&dialog, 1158);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("open=x.exe")));
    auto* allow = controlOf<QPushButton>(&dialog, 1);
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->text(), QStringLiteral("Allow"));
    EXPECT_FALSE(allow->isEnabled());
    dialog.show();
    EXPECT_FALSE(allow->isVisible());
    auto* ok = controlOf<QPushButton>(&dialog, 2);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AutorunChangeDialogTexts, BytesThatAreNotUtf8AreShownAsLatin1)
{
    EXPECT_EQ(
        ui::AutorunChangeDialog::fileText("open=\xE9t\xE9"), QString::fromUtf8("open=\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(ui::AutorunChangeDialog::fileText("label=\xC3\xA9"), QString::fromUtf8("label=\xC3\xA9"));
}

TEST(AutorunChangeDialogNotice, ShownModallyWhileThePlaceholderIsHeld)
{
    TempDir root;
    std::ofstream(root / "AUTORUN.INF") << "[autorun]\r\nopen=evil.exe\r\n";
    ui::DialogAutorunNotice notice("QVX7-PKDL", nullptr);
    struct NoAttributes : platform::FileAttributes {
        bool setHidden(platform::File&, const std::string&) override { return false; }
    } attributes;
    QString shownText;
    bool placeholderWhileShown = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<ui::AutorunChangeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownText = controlOf<QPlainTextEdit>(dialog, 1158)->toPlainText();
        placeholderWhileShown = std::filesystem::exists(root / "AUTORUN.INF");
        clickControl(dialog, 2);
    });
    EXPECT_EQ(flows::CheckAutorunInf(root.path().string(), notice, attributes), 1);
    EXPECT_TRUE(shownText.contains(QStringLiteral("open=evil.exe")));
    EXPECT_TRUE(placeholderWhileShown);
    EXPECT_FALSE(std::filesystem::exists(root / "AUTORUN.INF"));
}

TEST(DesktopMonitorOnADrive, HidesTheDialogClosesTheUnitOnLockAndEndsWithZero)
{
    vdrive::CreateOptions options;
    options.initialPassword = "SECRET42";
    options.firstUseChange = false;
    VirtualDriveFixture drive(options);
    auto& state = drive.state();
    state.Device = drive.manageUnit();
    app::setDevPathText(state.UserDevPath, drive.userUnit().path());
    std::array<std::uint8_t, 16> password {};
    std::copy_n("SECRET42", 8, password.begin());
    ASSERT_EQ(drive::SDM_OpenPrivate(drive.context(), state.Device, password), 0);

    QWidget dialog;
    dialog.show();
    ui::QtUiPort port(&dialog);
    std::optional<int> ended;
    port.setEndHandler([&](int code) { ended = code; });
    flows::FlowContext context { drive.context(), state, port, drive.platform() };
    flows::LibraryDriveOps ops(drive.context(), drive.services().host);
    // The session's events as the desktop would deliver them, raised by the test.
    auto& session = drive.services().session;
    ui::DesktopMonitor monitor(
        context, ops, flows::MonitorTarget { drive.userUnit().path(), "" }, "QVX7-PKDL", &dialog);
    monitor.becomeMonitor();
    EXPECT_TRUE(session.started());
    EXPECT_TRUE(state.MonitorMode);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("QVX7-PKDmonitor"));
    EXPECT_FALSE(dialog.isVisible());
    dialog.show(); // whatever shows it, it goes away again
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }, 2000));

    EXPECT_TRUE(session.raise(platform::EndReason::SessionLocked));
    EXPECT_EQ(ended, std::optional<int>(0));
    EXPECT_TRUE(session.released());
    bool open = true;
    std::uint32_t protection = 0;
    ASSERT_EQ(drive::DevGetPrivateState(drive.context(), state.Device, open, protection), 0);
    EXPECT_FALSE(open);
}

// The monitor marks its AUTORUN.INF placeholder hidden through the attributes the
// program wired: on a virtual drive those of the virtual bus, which keep the mark for
// the unit's FAT image, since its mounted volume is a plain folder.
TEST(DesktopMonitorOnADrive, ThePlaceholderIsHiddenThroughThePlatformsAttributes)
{
    vdrive::CreateOptions options;
    options.initialPassword = "SECRET42";
    options.firstUseChange = false;
    VirtualDriveFixture drive(options);
    vdrive::VirtualFileAttributes attributes(drive.services().attributes, drive.busFolder());
    drive.useAttributes(attributes);
    auto& state = drive.state();
    state.Device = drive.manageUnit();
    app::setDevPathText(state.UserDevPath, drive.userUnit().path());
    std::array<std::uint8_t, 16> password {};
    std::copy_n("SECRET42", 8, password.begin());
    ASSERT_EQ(drive::SDM_OpenPrivate(drive.context(), state.Device, password), 0);
    const auto volume = drive.paths().volume();
    ASSERT_TRUE(vdrive::userVolumeMounted(drive.paths()));
    state.UserMountPoint = volume.string();
    std::ofstream(volume / "AUTORUN.INF") << "[autorun]\r\nopen=evil.exe\r\n";

    QWidget dialog;
    ui::QtUiPort port(&dialog);
    port.setEndHandler([](int) {});
    flows::FlowContext context { drive.context(), state, port, drive.platform() };
    flows::LibraryDriveOps ops(drive.context(), drive.services().host);
    ui::DesktopMonitor monitor(
        context, ops, flows::MonitorTarget { drive.userUnit().path(), "" }, "QVX7-PKDL", &dialog);
    std::string hiddenWhileShown;
    bool noticeShown = false;
    QTimer::singleShot(50, [&] {
        auto* notice = qobject_cast<ui::AutorunChangeDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        noticeShown = true;
        std::ifstream list(drive.paths().dir / "volume.hidden");
        std::getline(list, hiddenWhileShown);
        clickControl(notice, 2);
    });
    monitor.becomeMonitor(); // the guard's first run shows the notice
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(hiddenWhileShown, "AUTORUN.INF");
    EXPECT_TRUE(drive.services().attributes.m_hidden.empty()) << "the real attributes were not asked";
    EXPECT_FALSE(std::filesystem::exists(volume / "AUTORUN.INF"));
}

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

// Timer 1030: six runs 500 ms apart, each asking the windows titled with the user unit's
// mount point or its folder name to close; other windows are left alone.
TEST(DesktopMonitorWindows, Timer1030AsksTheUnitsWindowsToCloseSixTimesThenStops)
{
    VirtualDriveFixture drive;
    auto& state = drive.state();
    state.UserMountPoint = "/media/test/KESTREL";
    auto& windows = drive.services().windows;
    const unsigned long stubborn = windows.add("/media/test/KESTREL", false);
    const unsigned long folder = windows.add("KESTREL");
    windows.add("KESTREL - notes.txt");

    QWidget dialog;
    ui::QtUiPort port(&dialog);
    flows::FlowContext context { drive.context(), state, port, drive.platform() };
    flows::LibraryDriveOps ops(drive.context(), drive.services().host);
    ui::DesktopMonitor monitor(
        context, ops, flows::MonitorTarget { drive.userUnit().path(), "" }, "QVX7-PKDL", &dialog);
    monitor.startClosingUserDriveWindows();
    const auto requestsFor = [&](unsigned long id) {
        return std::count(windows.m_closeRequests.begin(), windows.m_closeRequests.end(), id);
    };
    EXPECT_TRUE(waitUntil([&] { return requestsFor(stubborn) == 6; }, 6000));
    QTest::qWait(1200); // a seventh run would come 500 ms after the sixth
    EXPECT_EQ(requestsFor(stubborn), 6);
    EXPECT_EQ(requestsFor(folder), 1); // closed at the first request
    EXPECT_EQ(windows.m_closeRequests.size(), 7u);
    ASSERT_EQ(windows.m_windows.size(), 2u);
    EXPECT_EQ(windows.m_windows[1].title, "KESTREL - notes.txt");
}

} // namespace
} // namespace kxra::test
