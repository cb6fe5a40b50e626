#include "flows/password/admission_checks.h"

#include "app/host_utilities.h"
#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "platform/calendar.h"
#include "strings/message_ids.h"

#include <ctime>

namespace kxra::flows {

namespace {

// year × 365 + day of year of the local time (leap days ignored, as the drive's
// administrator tool counts them).
long dayNumber(std::time_t when)
{
    const std::tm local = platform::localCalendarTime(when).value_or(std::tm {});
    return static_cast<long>(local.tm_year + 1900) * 365 + local.tm_yday;
}

FlowResult wipeUserUnit(PasswordFlow& flow)
{
    auto& ui = flow.ctx.ui;
    flow.facts.Title = formatText(strings::msg::PasswordExpireWaitTitle);
    ui.setControlText(control::Title, flow.facts.Title);
    app::CloseAntivirus(flow.ctx.platform.processes, flow.ctx.platform.windows, flow.ctx.platform.clock);
    drive::ConfigPage p1 {};
    if (flow.drive.loadPage(1, p1) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return endProcess(flow, -1);
    }
    drive::HAP1 hap1(p1);
    drive::BigNumberBytes marker {};
    marker.fill(kExpiredWipeMarker);
    hap1.setVerifier(marker);
    hap1.setPasswordKey(drive::KeyBytes {});
    if (flow.drive.savePage(1, p1) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return endProcess(flow, -1);
    }
    const int reset = flow.drive.resetUserDrive("USER_DRV");
    app::DismissDiskPrompts();
    if (reset != 0) {
        // The data may still be there: say so instead of announcing a wipe.
        char code[16];
        std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(reset));
        showSystemError(ui, std::string("DevResetDrive (error-code: ") + code + ")");
        return endProcess(flow, -1);
    }
    showText(ui, strings::msg::UsageExpiredWiped);
    app::DismissDiskPrompts();
    return endProcess(flow, 0);
}

} // namespace

void CheckExpiry(PasswordFlow& flow, FlowResult& ended)
{
    auto& ui = flow.ctx.ui;
    drive::ConfigPage p1 {}, p3 {}, p13 {};
    if (flow.drive.loadPage(1, p1) != 0 || flow.drive.loadPage(3, p3) != 0
        || flow.drive.loadPage(13, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return;
    }
    const std::time_t now = flow.ctx.platform.clock.wallTime();
    drive::HAP3 hap3(p3);
    if (drive::HAP13(p13).usageExpiryEnabled()) {
        const long today = dayNumber(now);
        const long end = dayNumber(static_cast<std::time_t>(hap3.usageExpiry()));
        if (hap3.usageExpiredByte() != 0 || end < today) {
            drive::ConfigPage again {};
            if (flow.drive.loadPage(3, again) == 0) {
                drive::HAP3(again).setUsageExpired(true);
                if (flow.drive.savePage(3, again) != 0)
                    showSystemError(ui, "SDM_SavePage");
            } else {
                showSystemError(ui, "SDM_LoadPage");
            }
            if (hap3.wipeAtUsageExpiry()) {
                ended = wipeUserUnit(flow);
                return;
            }
            showText(ui, strings::msg::UsageExpired);
            ended = endProcess(flow, 0);
            return;
        }
    }
    const std::int16_t days = hap3.passwordValidityDays();
    const drive::PageTime setTime = hap3.lastPasswordChange();
    if (days != 0 && setTime != 0
        && static_cast<long long>(now)
            > static_cast<long long>(setTime) + static_cast<long long>(days) * 86400)
        flow.facts.PasswordExpired = true;
}

} // namespace kxra::flows
