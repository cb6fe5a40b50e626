#include "flows/flow_messages.h"
#include "flows/password_flow.h"

namespace kxra::flows {

FlowResult endProcess(PasswordFlow& flow, int exitCode)
{
    flow.ctx.ui.endProcess(exitCode);
    return { FlowStatus::Ended, exitCode };
}

void closeUserArea(PasswordFlow& flow)
{
    if (flow.drive.closePrivate() != 0)
        showSystemError(flow.ctx.ui, "SDM_ClosePrivate");
}

} // namespace kxra::flows
