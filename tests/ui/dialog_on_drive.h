#pragma once

// The password dialog over the program's drive stack on a virtual drive on a private
// bus, with a scripted person answering its boxes. The fake clock lets the
// admission's waits pass at once; the monitor seam records the unlock instead of
// ending the test.

#include "flows/library_drive_ops.h"
#include "platform/linux/desktop_session_events.h"
#include "platform/linux/qt_event_loop.h"
#include "support/temp_dir.h"
#include "support_drive/virtual_drive_fixture.h"
#include "ui/password/password_dialog.h"
#include "ui_test_support.h"

#include <functional>
#include <memory>
#include <optional>

namespace kxra::test {

// The password of registeredDrive().
inline constexpr const char* kDrivePassword = "Start-1234";
// A drive whose password kDrivePassword is in use (no change demanded).
vdrive::CreateOptions registeredDrive(int failLimit = 10);

class DialogOnDrive {
public:
    explicit DialogOnDrive(vdrive::CreateOptions options = {});
    ~DialogOnDrive();

    // Changes a page before the dialog exists (or between steps), through the library.
    void editPage(unsigned number, const std::function<void(drive::ConfigPage&)>& change);
    drive::ConfigPage page(unsigned number);
    // Changes the user area's own password only (page 1 keeps its verifier): what a
    // change cut between the two leaves.
    void changeAreaPassword(const std::string& from, const std::string& to);

    // Builds and shows the dialog and runs the admission to its end; false on a time-out.
    bool admit();
    // Presses a button and waits until the flow it started returned.
    bool press(int controlId);
    void type(int controlId, const QString& text) { typeInto(dialog.get(), controlId, text); }
    QWidget* control(int controlId) { return controlOf(dialog.get(), controlId); }
    bool visible(int controlId) { return control(controlId)->isVisibleTo(dialog.get()); }
    QString text(int controlId);
    flows::Layout layout() const { return dialog->layout(); }
    // The controller's own record: area 0 (the user unit) open.
    bool userAreaOpen();

    VirtualDriveFixture drive;
    TempDir leds; // an empty LED tree: Caps Lock reads off unless a test lights it
    ui::DesktopStack desktop { drive.platform() };
    app::ProgramState& state = desktop.stack.state;
    std::unique_ptr<ui::PasswordDialog> dialog;
    std::unique_ptr<ScriptedPerson> person;
    std::string ownProgram; // the running executable, as the AutoRun install copies it
    std::string packagedResident; // where a system package would put its resident program
    bool ownSafeRemoval = false; // button 1190 runs the dialog's own safe removal
    bool ownMonitor = false; // the unlock hands over to the program's own monitor
    bool ownAutoLoginSheet = false; // the right password with 1043 ticked opens the real sheet
    std::optional<int> exitCode;
    bool monitor = false;
    int firstUseNotices = 0; // the monitor seam was reached (the user unit is open)
    bool noticeOverLayout = false; // a notice came while a layout's OK button showed
    std::vector<std::string> seamsCalled;

private:
    std::unique_ptr<flows::LibraryDriveOps> m_pages;
    // The program's own loop and session events, for ownMonitor.
    platform::QtEventLoop m_loop;
    platform::DesktopSessionEvents m_session;
};

} // namespace kxra::test
