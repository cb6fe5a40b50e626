#pragma once

// A virtual drive, a scripted person and the password flows over the programs' drive
// stack. The drive operations are the stack's, the user unit's reset included (it runs
// the real mkfs.fat on the virtual unit's image), with faults armed where a test asks.

#include "flows/drive_stack.h"
#include "flows/password/admission.h"
#include "flows/password/unlock.h"
#include "flows/password_flow.h"
#include "support_drive/scripted_ui.h"
#include "support_drive/virtual_drive_fixture.h"

#include <functional>
#include <memory>

namespace kxra::test {

// The stack's drive operations; a fault of the virtual drive is armed when the
// operation it belongs to starts.
class VirtualSessionOps : public flows::DriveOps {
public:
    VirtualSessionOps(VirtualDriveFixture& drive, flows::DriveOps& library)
        : m_drive(drive)
        , m_library(library)
    {
    }
    int loadPage(unsigned page, drive::ConfigPage& out) override;
    int savePage(unsigned page, const drive::ConfigPage& in) override;
    int resetUserDrive(const std::string& label) override;
    int openPrivate(std::span<const std::uint8_t> password16) override;
    int changePrivateAreaPassword(
        std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16) override;
    int checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode) override
    {
        return m_library.checkMode(selector, demandProtected, lowSpeed, inMode);
    }
    int checkInit() override { return m_library.checkInit(); }
    int lockPublic(bool protect) override { return m_library.lockPublic(protect); }
    int closePrivate() override { return m_library.closePrivate(); }
    int privateAreaOpen(bool& open) override { return m_library.privateAreaOpen(open); }
    int getVidPid(std::uint16_t& vendorId, std::uint16_t& productId) override
    {
        return m_library.getVidPid(vendorId, productId);
    }
    int checkAcceptedDrive(app::UiPort& ui) override { return m_library.checkAcceptedDrive(ui); }
    int checkDriveIdentity(app::UiPort& ui, bool firstConnection) override
    {
        return m_library.checkDriveIdentity(ui, firstConnection);
    }
    int writeOperationLog(
        app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText) override
    {
        return m_library.writeOperationLog(ui, eventCode, callerText);
    }

    int resets = 0;
    // A fault ("fail", "drop", ...) of the drive at the command that carries the
    // password (NTU_Open or the change), armed when the next such operation starts.
    std::string faultAtOpen, faultAtChange;
    // The fault at the change comes at this many changes in a row (a retry meets it again).
    int changeFaults = 1;
    // The drive fails the page command of the next load or save of this page (once, or
    // every time with keepFailing: a retry meets it again).
    unsigned failLoadOf = 0, failSaveOf = 0;
    bool keepFailing = false;

private:
    VirtualDriveFixture& m_drive;
    flows::DriveOps& m_library;
};

// The stack's options in the harness: the format program runs for real.
flows::DriveStackOptions harnessStackOptions();

class FlowHarness {
public:
    explicit FlowHarness(vdrive::CreateOptions options = {});

    VirtualDriveFixture drive;
    ScriptedUi ui;
    flows::DriveStack stack { drive.platform(), ui, harnessStackOptions() };
    app::ProgramState& state = stack.state;
    VirtualSessionOps ops { drive, stack.ops };
    flows::FlowContext& ctx = stack.context;
    flows::PasswordFlow flow { ctx, ops };

    // Runs admission; a process end becomes result Ended with its code.
    flows::AdmissionResult admit(flows::AdmissionOptions options = {});
    // Types the edits and presses OK.
    flows::UnlockResult unlock(const std::string& password, const std::string& row2 = {},
        const std::string& row3 = {}, const std::string& row4 = {}, const std::string& row5 = {});

    // A page of the drive as it is now, and a change to it (through the drive's own
    // page commands).
    drive::ConfigPage page(unsigned number);
    void editPage(unsigned number, const std::function<void(drive::ConfigPage&)>& change);
    // Event codes of the operation log, oldest first.
    std::vector<int> loggedEvents();
    // The virtual drive's own view: is the user area open, its password.
    bool userAreaOpen();
    std::array<std::uint8_t, 16> userAreaPassword();
};

// Seconds since 1970 for days from the fixture clock's start (2026-01-01).
std::uint32_t daysFromClockStart(int days);

} // namespace kxra::test
