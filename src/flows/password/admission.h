#pragma once

// Admission of the attached drive (the password dialog's start-up after discovery):
// the mode check, the acceptance and consistency checks, the page reads, the first
// admission defaults, the write protection of the management unit, the consistency
// fixes, the policy texts, the forbidden systems, the permitted-PC rule and the
// expiry, then the choice of the layout. Talks to the person only through the UI
// port; every fatal check ends the process through it.

#include "flows/password_flow.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace kxra::flows {

struct AdmissionOptions {
    // Discovery (fills Device, UserDevPath, ...); false when it ended the process
    // (it showed its message). Empty: the program state is already filled.
    std::function<bool()> discover;
    // blLow of discovery: the HID personality attached at full speed.
    bool lowSpeed = false;
    // The running system's bit in the forbidden-systems mask; empty: the host's own
    // (app::OsBit of its version record). A Linux host has none: no administrator's list
    // forbids it, and the antivirus choice (a Windows package) is not offered.
    std::optional<std::uint32_t> osBit;
    // The desktop's start-up AutoLogin attempt on the unlock layout; waitForAutoLoginCancel
    // shows "Cancel AutoLogin" for three seconds. kxra leaves it off and tries AutoLogin
    // itself, after its own questions.
    bool tryAutoLogin = false;
    std::function<void()> waitForAutoLoginCancel;
    // The first-use notice (its argument: the password expired), shown before the
    // change layout, and before a demanded registration whose password expired. Empty:
    // the caller tells the person itself.
    std::function<void(bool passwordExpired)> showFirstUseNotice;
};

struct AdmissionResult {
    FlowResult result; // Done: the layout is shown; Stopped: the dialog stays
                       // in the Starting layout; Ended: the process ended
    Layout layout = Layout::Starting;
    // A stored AutoLogin password is in 1090: the unlock runs one second later, and the
    // unlock layout is shown only if that unlock does not open the unit.
    bool autoLoginPlaced = false;
};

AdmissionResult StartupSequence(PasswordFlow& flow, const AdmissionOptions& options = {});

// The mode check with its retries on the HID route: 0 in the mode, else -1 after msg::SystemAreaFatal.
[[nodiscard]] int CheckModeWithRetries(PasswordFlow& flow, bool lowSpeed);

// Shows the layout chosen (control texts, visibility) and records it in the facts.
void ShowLayout(PasswordFlow& flow, Layout layout);
// The same with page 3 as admission read it (no second read that could fail).
void ShowLayout(PasswordFlow& flow, Layout layout, const drive::ConfigPage& page3);

// The layout the drive's pages call for (no UI).
Layout ChooseLayout(const app::ProgramState& state, bool passwordExpired);

} // namespace kxra::flows
