#pragma once

// The OK action of the password dialog: the password checked against the verifier of
// page 1, failures counted and the drive locked past the administrator's limit, the
// events of the operation log; on success (and after a registration or a demanded
// change) the user unit opened and made available, and the configured program started.

#include "flows/password_flow.h"

#include <string>

namespace kxra::flows {

enum class UnlockOutcome {
    NotReady, // admission has not finished, or the drive is not the admitted one
    Stopped, // a message was shown; the dialog stays as it is (focus set)
    WrongPassword, // counted (where the drive counts) and told
    Locked, // the drive is locked (now or already)
    AutoLoginSetup, // right password with the AutoLogin box ticked: the AutoLogin sheet
                    // opens, the user unit stays closed
    Opened, // the user unit is open and its volume available
    PreviousPasswordNeeded, // page 1 took the password, the area refused it: a cut
                            // change, finished with FinishCutChange
    FormatNeeded, // the unit opened without a file system: a cut format, to be run again
    Ended, // the process was ended
};

struct UnlockResult {
    UnlockOutcome outcome = UnlockOutcome::Stopped;
    int exitCode = 0;
    int failureCount = 0; // page 3 byte 1 after a wrong password
};

// The edits are read through the UI port: 1090 (password), and in the register layout
// 1110 (confirmation) and 1087 (hint), in the change layout 1087, 1088 and 1089.
UnlockResult Unlock(PasswordFlow& flow, bool autoLoginSetup);

// After PreviousPasswordNeeded: finishes the cut change with the previous password as
// typed (folded like every password where the drive ignores letter case) and opens the
// user unit with the current one. A wrong previous password is not counted (page 1
// already took the current one) and gives PreviousPasswordNeeded again.
UnlockResult FinishCutChange(PasswordFlow& flow, const std::string& previousText);

// Log event codes of the unlock.
namespace unlock_event {
inline constexpr std::uint8_t Unlocked = 2;
inline constexpr std::uint8_t Changed = 3;
inline constexpr std::uint8_t Registered = 4;
inline constexpr std::uint8_t WrongPassword = 5;
inline constexpr std::uint8_t CallerText = 1;
inline constexpr std::uint8_t LockedNow = 6;
} // namespace unlock_event

// Opens the user unit with TypedPassword, logs the event, makes the volume available,
// shows it and starts the configured program. Done, Stopped (after a message, the
// unit not open) or Ended.
FlowResult OpenUserDrive(PasswordFlow& flow, std::uint8_t event);

// The user unit's whole-disk node: UserDevPath on the drive-letter route; on the HID
// route (where UserDevPath names the HID node that carries the commands) logical unit
// 0 of the same USB device. Empty when the bus shows no such unit.
std::string UserUnitNode(platform::DeviceBus& devices, const app::ProgramState& state);

// Waits until the user unit carries its medium and has a mount point (mounting it
// when nobody did); 0 and the program state's UserMountPoint, kUnitWithoutFileSystem
// (unit_volume.h) when the unit is there but holds no file system (a format was cut
// before it wrote one), or -1.
[[nodiscard]] int MakeUserVolumeAvailable(PasswordFlow& flow, unsigned timeoutMs = 15000);
// Tells that the user unit holds no file system and that the format is to be run
// again, naming the password it asks for.
void ShowFormatInterrupted(PasswordFlow& flow);
// A file system of the user unit still mounted while its area is closed was left by a
// close whose unmount was refused: it shows the unit as it was then, and a new unlock
// must not take it for the unit's. It is unmounted before the area opens; false (after
// telling where it is) when that is refused again.
[[nodiscard]] bool ClearStaleUserMount(PasswordFlow& flow);
// Notes the management unit's mount point, when the system mounted it.
void NoteManageMountPoint(PasswordFlow& flow);

// Starts the configured command line ("\tools\app.exe -x"; backslashes separate
// folders) without a shell from the management unit's mount point, else from the
// user unit's, and only a program that lies inside that unit. 0 started, 1 nothing
// configured, -1 refused or not found, -2 the start failed.
[[nodiscard]] int StartConfiguredProgram(PasswordFlow& flow, const std::string& commandLine);

// The program of a command line resolved under a unit's root: the absolute path, or
// empty when it does not exist there as a file or leaves the unit.
std::string resolveInsideUnit(const std::string& unitRoot, const std::string& relativeProgram);

// Splits a command line into program and arguments (double quotes group, no shell).
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace kxra::flows
