#pragma once

// Going on in the background (kxra unlock --daemon). The process splits in two: the
// foreground part waits until the background part says it is ready, or ends first,
// and answers for it; the background part does the job and, once ready, leaves the
// terminal.

#include "platform/process_control.h"

namespace kxra::platform {

struct BackgroundSplit {
    enum class Part {
        Foreground, // the background part said it is ready (ready), or ended (exitCode)
        Background, // go on with the job, then call backgroundReady()
        Failed, // nothing was split; the caller goes on alone
    };
    Part part = Part::Failed;
    bool ready = false;
    int exitCode = 0;
    ProcessId background = 0;
};

BackgroundSplit splitIntoBackground();

// In the background part: tells the foreground part that the job runs, then leaves the
// terminal (a session of its own, standard streams to nothing).
void backgroundReady();

} // namespace kxra::platform
