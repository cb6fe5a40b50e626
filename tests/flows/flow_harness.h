#pragma once

// A virtual drive, a scripted person and the password flows wired over them as the
// programs wire them. The drive operations are the library's, the user unit's reset
// included (it runs the real mkfs.fat on the virtual unit's image).

#include "flows/library_drive_ops.h"
#include "flows/password/admission.h"
#include "flows/password/unlock.h"
#include "flows/password_flow.h"
#include "platform/linux/posix_process_control.h"
#include "support_drive/scripted_ui.h"
#include "support_drive/virtual_drive_fixture.h"

#include <functional>
#include <memory>

namespace kxra::test {

class VirtualSessionOps : public flows::LibraryDriveOps {
public:
    VirtualSessionOps(VirtualDriveFixture& drive)
        : LibraryDriveOps(drive.context(), drive.services().host, &realProcesses())
        , m_drive(drive)
    {
    }
    int loadPage(unsigned page, drive::ConfigPage& out) override;
    int savePage(unsigned page, const drive::ConfigPage& in) override;
    int resetUserDrive(const std::string& label) override;
    int openPrivate(std::span<const std::uint8_t> password16) override;
    int changePrivateAreaPassword(
        std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16) override;

    int resets = 0;
    // A fault ("fail", "drop", ...) of the drive at the command that carries the
    // password (NTU_Open or the change), armed when the next such operation starts.
    std::string faultAtOpen, faultAtChange;
    // The drive fails the page command of the next load or save of this page (once).
    unsigned failLoadOf = 0, failSaveOf = 0;

private:
    static platform::ProcessControl& realProcesses();
    VirtualDriveFixture& m_drive;
};

class FlowHarness {
public:
    explicit FlowHarness(vdrive::CreateOptions options = {});

    VirtualDriveFixture drive;
    ScriptedUi ui;
    VirtualSessionOps ops { drive };
    flows::FlowContext ctx { drive.context(), drive.state(), ui, drive.platform() };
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
