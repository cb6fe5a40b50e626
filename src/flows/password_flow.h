#pragma once

// The state of the password dialog that its flows share, without any widget: which
// layout admission chose, the facts of the pages it keeps for the handlers (stored
// hint, hint use, expiry, policy texts, the antivirus box), and the handles every
// flow works with (the flow context and the drive operations).

#include "flows/drive_ops.h"
#include "flows/flow_context.h"

#include <string>

namespace kxra::flows {

enum class Layout {
    Starting, // admission did not finish
    Register, // no password registered yet (or registration demanded)
    Change, // a change is demanded (first use, or the password expired)
    Unlock, // a password is registered and no change is demanded
};

// What the last registration or change left as the drive's password, so that what the
// person is told matches what the drive takes.
enum class PasswordChange {
    None, // the drive still takes the password it took before (or nothing was tried)
    InForce, // the drive takes the new password from now on, whatever followed
    Unknown, // the drive stopped answering while it took the new password
};

struct DialogFacts {
    Layout layout = Layout::Starting;
    std::string StoredHint; // page 1 bytes 193..256
    bool HintDisabled = false; // page 5 byte 257 non-zero
    bool PasswordExpired = false; // the validity period is over
    bool ChangeMode = false; // the change layout was opened with button 1092
    std::string SavedTitle; // the title before ChangeMode
    std::string CaseText; // "case-sensitive = yes/no"
    std::string PolicyText; // "length >= 4" ...
    bool AntivirusBoxEnabled = false; // control 1044
    bool AntivirusBoxChecked = true;
    bool AutoLoginSetupChecked = false; // control 1043
    std::string Title; // the title last set
    // Page 1 accepted the password and the drive's area refused it: a change was cut
    // and needs the previous password to be finished (cut_change.h).
    bool AreaWantsPrevious = false;
    PasswordChange NewPassword = PasswordChange::None;
    // The unit opened and holds no file system: a format was cut and is run again.
    bool UnitNeedsFormat = false;
    // Page 3 byte 33 was 1 at the last opening: no window of the unit is to stay open
    // (the dialog closes the file manager's windows of it, timer 1030).
    bool UserDriveWindowSuppressed = false;
};

// One password dialog's flows: who they talk to and what they remember.
struct PasswordFlow {
    FlowContext& ctx;
    DriveOps& drive;
    DialogFacts facts {};
};

// How a flow ended.
enum class FlowStatus {
    Done, // finished as intended (layout shown, drive opened, password changed)
    Stopped, // stopped after a message; the dialog stays as it was
    Ended, // the process was ended through the UI port (exit code in FlowResult)
};

struct FlowResult {
    FlowStatus status = FlowStatus::Done;
    int exitCode = 0;
    static FlowResult done() { return { FlowStatus::Done, 0 }; }
    static FlowResult stopped() { return { FlowStatus::Stopped, 0 }; }
};

// Ends the process through the port and reports it.
FlowResult endProcess(PasswordFlow& flow, int exitCode);

// The Caps Lock indicator the layout shows: 1119 beside the new-password rows of a change
// (the first-use change, a demanded or asked-for change, an expired password), 1120 else.
inline int capsIndicatorId(const app::ProgramState& state, const DialogFacts& facts)
{
    const bool changing = state.FirstUseState == 1 || facts.ChangeMode || facts.PasswordExpired
        || facts.layout == Layout::Change;
    return changing ? 1119 : 1120;
}

// Closes the user area that a probe opened (or that must not stay open); a close the
// drive refuses is told, as the unit would otherwise stay open unseen.
void closeUserArea(PasswordFlow& flow);

} // namespace kxra::flows
