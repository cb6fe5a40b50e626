#include "flows/drive_checks.h"

#include "app/models.h"
#include "drive/hap_pages.h"
#include "drive/operation_log_ring.h"
#include "flows/flow_messages.h"

#include <algorithm>

namespace kxra::flows {

namespace {

constexpr int kNotConnected = 57397;
constexpr int kNotConnectedEndProgram = 57398;
constexpr int kIdError = 57399;
constexpr int kNotFirstDrive = 57363;
constexpr int kOtherMasterKey = 57400;

const std::string kModels { app::AcceptedModelsText };

} // namespace

int DriveOpsWithChecks::checkAcceptedDrive(app::UiPort& ui)
{
    std::uint16_t vendorId = 0, productId = 0;
    if (getVidPid(vendorId, productId) != 0) {
        if (m_state.Device.bHid == app::AccessPath::Hid)
            showText(ui, kNotConnectedEndProgram, { kModels, m_state.ProgramName });
        else
            showText(ui, kNotConnected, { kModels });
        return 0;
    }
    const app::DriveModel* model = app::findModelByProductId(productId);
    if (vendorId != app::KestrelVendorId || model == nullptr || !model->accepted) {
        showText(ui, kIdError, { kModels });
        return 0;
    }
    m_state.ProgramName = "ZARUDEDI_R.exe";
    return 1;
}

int DriveOpsWithChecks::checkDriveIdentity(app::UiPort& ui, bool firstConnection)
{
    if (checkAcceptedDrive(ui) != 1)
        return 0;
    drive::ConfigPage page2 {};
    if (loadPage(drive::page::AdminKey, page2) != 0) {
        showText(ui, kNotConnected, { kModels });
        return 0;
    }
    if (drive::HAP2(page2).identity() != m_state.AdmittedIdentity) {
        showText(ui, firstConnection ? kNotFirstDrive : kOtherMasterKey, { kModels });
        return 0;
    }
    return 1;
}

int DriveOpsWithChecks::writeOperationLog(
    app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText)
{
    drive::ConfigPage page7 {};
    if (loadPage(drive::page::LogFirst, page7) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return 0;
    }
    switch (drive::logFormat(drive::HAP7(page7).formatByte())) {
    case drive::LogFormat::Disabled:
        return 0;
    case drive::LogFormat::Uninitialised:
        drive::initialiseLog(page7);
        if (savePage(drive::page::LogFirst, page7) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return 0;
        }
        break;
    case drive::LogFormat::InUse:
        break;
    }
    const drive::LogAppendPlan plan = drive::planLogAppend(drive::HAP7(page7).header());
    drive::ConfigPage target {};
    if (loadPage(plan.target.page, target) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return 0;
    }
    drive::LogText text {};
    std::copy(callerText.begin(), callerText.end(), text.begin());
    const auto now = static_cast<drive::PageTime>(m_clock.wallTime());
    drive::storeLogRecord(target, plan, drive::makeLogRecord(eventCode, now, text, m_host.computerName()));
    if (savePage(plan.target.page, target) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return 0;
    }
    if (loadPage(drive::page::LogFirst, page7) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return 0;
    }
    drive::storeLogHeader(page7, plan);
    if (savePage(drive::page::LogFirst, page7) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return 0;
    }
    return 1;
}

} // namespace kxra::flows
