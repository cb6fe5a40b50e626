#pragma once

// The monitor's closing path: the antivirus console ended, the user unit's volume
// flushed and unmounted, the private area closed. The process ends with 0 whatever
// failed; each failure is logged.

#include "flows/drive_ops.h"
#include "flows/flow_context.h"

#include <string>

namespace kxra::flows {

struct CloseReport {
    bool flushed = false; // the volume's data went out (or there was no volume)
    bool unmounted = false; // the file system is unmounted (or there is nothing to unmount)
    bool closed = false; // SDM_ClosePrivate answered 0
};

enum class CloseOrder {
    AntivirusFirst, // the console first: it may hold files of the unit
    DataFirst, // before sleep the machine waits only a few seconds: the data goes out first
};

// unitNode: the user unit's whole-disk node ("" when unknown: nothing is unmounted).
CloseReport CloseUserArea(FlowContext& ctx, DriveOps& drive, const std::string& unitNode,
    CloseOrder order = CloseOrder::AntivirusFirst);

} // namespace kxra::flows
