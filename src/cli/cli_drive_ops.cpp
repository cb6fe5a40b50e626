#include "cli/cli_drive_ops.h"

#include "drive/area_operations.h"
#include "drive/dev_check_init.h"
#include "drive/dev_check_mode.h"
#include "drive/drive_info.h"
#include "drive/sdm_pages.h"
#include "drive/sdm_private_area.h"

namespace kxra::cli {

CliDriveOps::CliDriveOps(drive::DriveContext& context, platform::Platform& platform)
    : DriveOpsWithChecks(context.state, platform.clock, platform.host)
    , m_context(context)
{
}

app::DeviceRef CliDriveOps::userUnit() const
{
    app::DeviceRef unit = m_state.Device;
    if (m_state.UserDevPath[0] != 0)
        unit.DevPath = m_state.UserDevPath;
    return unit;
}

int CliDriveOps::loadPage(unsigned page, drive::ConfigPage& out)
{
    return drive::SDM_LoadPage(m_context, m_state.Device, static_cast<int>(page), &out);
}

int CliDriveOps::savePage(unsigned page, const drive::ConfigPage& in)
{
    return drive::SDM_SavePage(m_context, m_state.Device, static_cast<int>(page), &in);
}

int CliDriveOps::checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode)
{
    int flag = 0;
    const int result = drive::DevCheckMode(
        m_context, userUnit(), m_state.Device.DevPath, selector, demandProtected, flag, lowSpeed);
    inMode = result == 0 && flag == 1;
    return result;
}

int CliDriveOps::checkInit()
{
    bool reinitialised = false;
    return drive::DevCheckInit(m_context, m_state.Device, reinitialised);
}

int CliDriveOps::lockPublic(bool protect)
{
    return drive::SDM_LockPublic(m_context, m_state.Device, protect);
}

int CliDriveOps::openPrivate(std::span<const std::uint8_t> password16)
{
    return drive::SDM_OpenPrivate(m_context, m_state.Device, password16);
}

int CliDriveOps::changePrivateAreaPassword(std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16)
{
    return drive::SDM_ChangePrivateAreaPassword(m_context, m_state.Device, old16, new16);
}

int CliDriveOps::getVidPid(std::uint16_t& vendorId, std::uint16_t& productId)
{
    return drive::DevGetVidPid(m_context, m_state.Device, vendorId, productId);
}

int CliDriveOps::resetUserDrive(const std::string&)
{
    // The user-unit format is not wired into kxra yet: report a failure rather than
    // pretend the unit was wiped.
    return -1;
}

} // namespace kxra::cli
