#pragma once

// Button 1092: into and out of the change layout, or the pin-code unlock of a locked
// drive (which the pin-code flow carries out).

#include "flows/password_flow.h"

namespace kxra::flows {

enum class ChangeButtonAction {
    NotReady, // admission unfinished or another drive: nothing done
    Stopped, // a page could not be read (message shown)
    PinUnlock, // the drive is locked and has a pin base: run the pin-code unlock,
               // then AfterPinUnlock when it lifted the lock
    EnteredChange, // the change layout is shown (ChangeMode set)
    LeftChange, // back to the unlock layout (ChangeMode clear)
    Forbidden, // the administrator forbids the user to change the password (page 3
               // byte 16): nothing changed
};

ChangeButtonAction OnChangeButton(PasswordFlow& flow);

// The button after the pin-code unlock lifted the lock.
void AfterPinUnlock(PasswordFlow& flow);

} // namespace kxra::flows
