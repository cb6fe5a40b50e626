#include "dialog_on_drive.h"

#include "flows/password_block.h"
#include "strings/language.h"
#include "vdrive/drive_state.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace kxra::test {

vdrive::CreateOptions registeredDrive(int failLimit)
{
    vdrive::CreateOptions o;
    o.initialPassword = kDrivePassword;
    o.firstUseChange = false;
    o.failLimit = failLimit;
    return o;
}

bool DialogOnDrive::userAreaOpen()
{
    const auto state = vdrive::loadState(drive.paths(), nullptr);
    return state && state->areas[0].open;
}

DialogOnDrive::DialogOnDrive(vdrive::CreateOptions options)
    : drive(std::move(options))
{
    strings::setLanguageOverride(strings::Language::English);
    drive.services().host.m_privileged = true; // the pass-through route
    drive.state().Device = drive.manageUnit();
    m_pages = std::make_unique<flows::LibraryDriveOps>(drive.context(), drive.services().host);
}

DialogOnDrive::~DialogOnDrive()
{
    dialog.reset();
    strings::setLanguageOverride(std::nullopt);
}

drive::ConfigPage DialogOnDrive::page(unsigned number)
{
    drive::ConfigPage p {};
    EXPECT_EQ(m_pages->loadPage(number, p), 0) << "page " << number;
    return p;
}

void DialogOnDrive::editPage(unsigned number, const std::function<void(drive::ConfigPage&)>& change)
{
    drive::ConfigPage p = page(number);
    change(p);
    ASSERT_EQ(m_pages->savePage(number, p), 0) << "page " << number;
}

void DialogOnDrive::changeAreaPassword(const std::string& from, const std::string& to)
{
    const auto old = flows::PasswordBlock::fromText(from);
    const auto changed = flows::PasswordBlock::fromText(to);
    ASSERT_EQ(m_pages->changePrivateAreaPassword(old.block16(), changed.block16()), 0);
}

bool DialogOnDrive::admit()
{
    ui::PasswordDialogOptions options;
    options.arrivalTimeoutMs = 2000;
    options.capsLockLeds = leds.path().string();
    options.capsLockFromX11 = false;
    options.ownProgram = ownProgram;
    options.packagedResident = packagedResident;
    if (ownMonitor)
        drive.useEvents(m_loop, m_session);
    dialog = std::make_unique<ui::PasswordDialog>(desktop, options);
    person = std::make_unique<ScriptedPerson>(dialog->port());
    dialog->port().setEndHandler([this](int code) { exitCode = code; });
    auto& seams = dialog->seams();
    if (ownMonitor) {
        auto own = seams.becomeMonitor;
        seams.becomeMonitor = [this, own] {
            monitor = true;
            own();
        };
    } else {
        seams.becomeMonitor = [this] { monitor = true; };
    }
    seams.showFirstUseNotice = [this](bool) {
        ++firstUseNotices;
        // What the window shows while the notice is open: the layout must not be there yet.
        noticeOverLayout = noticeOverLayout || controlOf(dialog.get(), 1091)->isVisibleTo(dialog.get());
    };
    seams.runUserFormatDialog = [this] { seamsCalled.push_back("userFormat"); };
    seams.runPinUnlockDialog = [this] {
        seamsCalled.push_back("pinUnlock");
        return false;
    };
    if (!ownAutoLoginSheet)
        seams.runAutoLoginSheet = [this] { seamsCalled.push_back("autoLogin"); };
    if (!ownSafeRemoval)
        seams.removeSafely = [this] { seamsCalled.push_back("removeSafely"); };
    dialog->show();
    dialog->startAdmission();
    return waitUntil([this] { return dialog->admissionFinished(); });
}

bool DialogOnDrive::press(int controlId)
{
    bool done = false;
    auto connection = QObject::connect(dialog.get(), &ui::PasswordDialog::flowDone, [&done] { done = true; });
    clickControl(dialog.get(), controlId);
    const bool started = dialog->busy();
    // A button that started no flow (a seam, a refused click) is done at once.
    waitUntil([&done] { return done; }, started ? 30000 : 300);
    QObject::disconnect(connection);
    return done || !started;
}

QString DialogOnDrive::text(int controlId)
{
    if (controlId == 0)
        return dialog->windowTitle();
    QWidget* widget = control(controlId);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return {};
}

} // namespace kxra::test
