#include "flows/password/cut_change_steps.h"

namespace kxra::flows {

CutChangeStep NextCutChangeStep(UnlockOutcome outcome, int triesLeft, bool fromAutoLogin)
{
    switch (outcome) {
    case UnlockOutcome::Opened:
        return CutChangeStep::Opened;
    case UnlockOutcome::PreviousPasswordNeeded:
        if (triesLeft > 0)
            return CutChangeStep::AskAgain;
        break;
    case UnlockOutcome::Ended:
        return CutChangeStep::Stay;
    default:
        break;
    }
    return fromAutoLogin ? CutChangeStep::UnlockLayout : CutChangeStep::Stay;
}

} // namespace kxra::flows
