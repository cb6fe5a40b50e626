#include "flows/library_drive_ops.h"

#include "drive/area_operations.h"
#include "drive/dev_check_init.h"
#include "drive/dev_check_mode.h"
#include "drive/dev_reset_drive.h"
#include "drive/drive_identity.h"
#include "drive/drive_info.h"
#include "drive/operation_log.h"
#include "drive/sdm_pages.h"
#include "drive/sdm_private_area.h"

#include <algorithm>

namespace kxra::flows {

app::DeviceRef LibraryDriveOps::userUnit() const
{
    app::DeviceRef ref;
    ref.bHid = device().bHid;
    ref.DevPath = m_context.state.UserDevPath;
    return ref;
}

int LibraryDriveOps::loadPage(unsigned page, drive::ConfigPage& out)
{
    return drive::SDM_LoadPage(m_context, device(), static_cast<int>(page), &out);
}

int LibraryDriveOps::savePage(unsigned page, const drive::ConfigPage& in)
{
    return drive::SDM_SavePage(m_context, device(), static_cast<int>(page), &in);
}

int LibraryDriveOps::checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode)
{
    int outFlag = 0;
    const int result = drive::DevCheckMode(
        m_context, userUnit(), device().DevPath, selector, demandProtected, outFlag, lowSpeed);
    inMode = result == 0 && outFlag == 1;
    return result;
}

int LibraryDriveOps::checkInit()
{
    bool reinitialised = false;
    return drive::DevCheckInit(m_context, device(), reinitialised);
}

int LibraryDriveOps::lockPublic(bool protect)
{
    return drive::SDM_LockPublic(m_context, device(), protect);
}

int LibraryDriveOps::closePrivate()
{
    return drive::SDM_ClosePrivate(m_context, device());
}

int LibraryDriveOps::privateAreaOpen(bool& open)
{
    std::uint32_t protection = 0;
    return drive::DevGetPrivateState(m_context, device(), open, protection);
}

int LibraryDriveOps::getVidPid(std::uint16_t& vendorId, std::uint16_t& productId)
{
    return drive::DevGetVidPid(m_context, device(), vendorId, productId);
}

int LibraryDriveOps::checkAcceptedDrive(app::UiPort& ui)
{
    app::UiMessage message;
    const int result = drive::CheckAcceptedDrive(m_context, device(), &message);
    if (result != 1)
        ui.showMessage(message);
    return result;
}

int LibraryDriveOps::checkDriveIdentity(app::UiPort& ui, bool firstConnection)
{
    app::UiMessage message;
    const int result = drive::CheckDriveIdentity(m_context, device(), firstConnection, &message);
    if (result != 1)
        ui.showMessage(message);
    return result;
}

int LibraryDriveOps::writeOperationLog(
    app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText)
{
    drive::LogText text {};
    std::copy(callerText.begin(), callerText.end(), text.begin());
    app::UiMessage message;
    const int result
        = drive::WriteOperationLog(m_context, device(), eventCode, text, m_host.computerName(), &message);
    if (result != 1 && (message.stringId != 0 || !message.text.empty()))
        ui.showMessage(message);
    return result;
}

int LibraryDriveOps::openPrivate(std::span<const std::uint8_t> password16)
{
    return drive::SDM_OpenPrivate(m_context, device(), password16);
}

int LibraryDriveOps::changePrivateAreaPassword(
    std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16)
{
    return drive::SDM_ChangePrivateAreaPassword(m_context, device(), old16, new16);
}

// The reset of a unit comes with the formatting part of the library; until a build
// carries it this answers "not answering" (the expiry wipe then reports the failure).
int LibraryDriveOps::resetUserDrive(const std::string& label)
{
    if (!m_format)
        return drive::SdmNotAnswering;
    return drive::DevResetDrive(m_context, *m_format, userUnit(), 0, std::string_view(label));
}

} // namespace kxra::flows
