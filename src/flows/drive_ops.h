#pragma once

// The drive operations the password flows use, as one interface: the program wires
// the drive library behind it (LibraryDriveOps), a test may wire a drive it can break
// at will. Every call acts on the admitted drive of the program state (Device for the
// management unit, UserDevPath for the user unit) and returns the library's integer
// result; nothing here shows anything, except the three checks at the end, which
// show their own messages as the dialogs expect.

#include "app/ui_port.h"
#include "drive/config_page.h"

#include <cstdint>
#include <span>
#include <string>

namespace kxra::flows {

class DriveOps {
public:
    virtual ~DriveOps() = default;

    // SDM_LoadPage / SDM_SavePage: 0 on success.
    [[nodiscard]] virtual int loadPage(unsigned page, drive::ConfigPage& out) = 0;
    [[nodiscard]] virtual int savePage(unsigned page, const drive::ConfigPage& in) = 0;
    // DevCheckMode with the user unit as first and the management unit as second
    // address: 0 and inMode set when the drive is in the mode.
    [[nodiscard]] virtual int checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode) = 0;
    // DevCheckInit: 0 when the pages are initialised.
    [[nodiscard]] virtual int checkInit() = 0;
    // SDM_LockPublic.
    [[nodiscard]] virtual int lockPublic(bool protect) = 0;
    // SDM_OpenPrivate / SDM_ChangePrivateAreaPassword with 16-byte password blocks.
    [[nodiscard]] virtual int openPrivate(std::span<const std::uint8_t> password16) = 0;
    [[nodiscard]] virtual int changePrivateAreaPassword(
        std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16)
        = 0;
    // SDM_ClosePrivate.
    [[nodiscard]] virtual int closePrivate() = 0;
    // DevGetPrivateState: 0 and whether the user area is open now. A drive that cannot
    // tell answers non-zero; callers then take the area as closed.
    [[nodiscard]] virtual int privateAreaOpen(bool& open)
    {
        open = false;
        return -1;
    }
    // DevGetVidPid.
    [[nodiscard]] virtual int getVidPid(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
    // DevResetDrive on the user unit (logical unit 0) with the volume label.
    [[nodiscard]] virtual int resetUserDrive(const std::string& label) = 0;

    // CheckAcceptedDrive / CheckDriveIdentity: 1 accepted, 0 after a message.
    [[nodiscard]] virtual int checkAcceptedDrive(app::UiPort& ui) = 0;
    [[nodiscard]] virtual int checkDriveIdentity(app::UiPort& ui, bool firstConnection) = 0;
    // WriteOperationLog: 1 written, 0 not (after a message when a page failed).
    [[nodiscard]] virtual int writeOperationLog(
        app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText)
        = 0;
};

} // namespace kxra::flows
