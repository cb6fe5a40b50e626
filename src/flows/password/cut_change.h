#pragma once

// A password change cut between its page writes and the drive's area password.
//
// A change writes page 1 (the new verifier) first and changes the area password last,
// so a change cut in between leaves page 1 naming the new password while the area
// still takes the previous one. Nothing else can leave them apart, so a typed password
// that page 1 accepts and the area refuses means such a cut: the change is finished
// forward from the previous password, which is the built-in temporary one after a cut
// registration and otherwise asked from the person. The drive alone tells this, so it
// works the same on any PC.

#include "drive/dev_reset_drive.h"
#include "flows/password_block.h"
#include "flows/password_flow.h"

#include <array>
#include <cstdint>

namespace kxra::flows {

// The area password of a drive that has no registered password yet: the one a reset
// leaves.
using drive::kTemporaryAreaPassword;

enum class AreaOpening {
    Opened, // the user area is open
    RefusesTyped, // the drive answers but its area refuses the password page 1 accepted
    Failed, // the drive did not answer or failed
};

// Opens the user area with TypedPassword. A lost reply is caught by asking the area
// whether it opened; a cut registration is finished from the temporary password.
AreaOpening OpenAreaWithTypedPassword(PasswordFlow& flow);

enum class CutChangeResult {
    Completed, // the area takes TypedPassword now; the records follow it
    PreviousRefused, // the area does not take the previous password typed
    Failed, // a drive error (after a message)
};

// Finishes a cut change: the area password goes from `previous` to TypedPassword, then
// the administrator's record and the AutoLogin slots are written for TypedPassword.
CutChangeResult CompleteCutChange(PasswordFlow& flow, const PasswordBlock& previous);

} // namespace kxra::flows
