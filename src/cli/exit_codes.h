#pragma once

// kxra's exit codes; `kxra --help` and the README list them.

namespace kxra::cli {

enum ExitCode : int {
    ExitOk = 0,
    ExitFailed = 1, // the operation failed (a drive or file error; the message says which)
    ExitUsage = 2, // the command line is wrong
    ExitNoDrive = 3, // no usable drive: none found, not an accepted one, or admission refused it
    ExitWrongSecret = 4, // wrong password or wrong Pin-code (counted by the drive)
    ExitLocked = 5, // the drive is locked by wrong passwords (see `kxra pin-unlock`)
    ExitBadInput = 6, // a password or hint could not be read: closed input, too long, not printable
    ExitWrongState = 7, // the drive is not in the state the command needs (e.g. no password registered yet)
    ExitCancelled = 8, // a question was answered no
    ExitEchoNotOff = 9, // the terminal cannot hide a password being typed: nothing was read
    ExitBusy = 10, // another program is working with the drive (--no-wait)
    // register, change-password or a demanded change: the drive takes the new password
    // now, but the command did not finish (the user unit is not open; the message says why)
    ExitNewPasswordNotOpened = 11,
    // the drive stopped answering while it took a new password or lifted the lock: what
    // it holds now is not known (the message says what to try)
    ExitOutcomeUnknown = 12,
};

} // namespace kxra::cli
