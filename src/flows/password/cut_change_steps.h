#pragma once

// What a password dialog does after an unlock found an interrupted change (or after
// FinishCutChange): the same for every desktop, so that no window decides it. The
// previous password is asked again after a refusal, at most kPreviousPasswordTries times.

#include "flows/password/unlock.h"

namespace kxra::flows {

inline constexpr int kPreviousPasswordTries = 3;

enum class CutChangeStep {
    Opened, // the change is finished and the unit open: the dialog turns into the monitor
    AskAgain, // the area refused the previous password typed: ask once more
    UnlockLayout, // after the start-up AutoLogin attempt: the unlock layout, to type in
    Stay, // the dialog stays as it is (a message was shown, or the process ends)
};

// After FinishCutChange gave outcome, with triesLeft asks left (the one just made not
// counted); also for a question left unanswered (cancelled: outcome Stopped).
CutChangeStep NextCutChangeStep(UnlockOutcome outcome, int triesLeft, bool fromAutoLogin);

} // namespace kxra::flows
