#include "flows/password/admission_checks.h"

#include "drive/hap_pages.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

#include <cstdio>

namespace kxra::flows {

int CheckToolVersion(PasswordFlow& flow)
{
    drive::ConfigPage p13 {};
    if (flow.drive.loadPage(13, p13) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return 0;
    }
    const drive::HAP13 hap13(p13);
    if (hap13.acceptsToolVersion(kToolVersionNumber))
        return 0;
    showText(flow.ctx.ui, strings::msg::NewerToolRequired,
        { std::to_string(hap13.minToolVersionMajor()), std::to_string(hap13.minToolVersionMinor()) },
        std::string("VADEVODO.exe Ver") + kToolVersionText);
    return -1;
}

} // namespace kxra::flows
