#include "flows/password_flow.h"

namespace kxra::flows {

FlowResult endProcess(PasswordFlow& flow, int exitCode)
{
    flow.ctx.ui.endProcess(exitCode);
    return { FlowStatus::Ended, exitCode };
}

} // namespace kxra::flows
