#pragma once

// The user format and the full format: the user unit is formatted (every file is lost)
// and the drive goes back to the state its administrator prepared (user format: the
// initial password, hint and first-use state of page 5, counters cleared, AutoLogin
// registrations removed) or, on a drive without an administrator key, to the factory
// state (full format: every page wiped and initialised again, only the administrator's
// bytes 24..31 and 99..103 of page 3 carried over).
//
// The dialog drives this flow: start() when it opens, onOk(), onCancel(). kxra drives it
// the same way with the confirmation answered and the initial password typed. A
// completed format ends the process with code 0 through the UI port (the drive is no
// longer the one admitted at start); a format that began and did not complete ends it
// with -1 after its messages, so the next start admits the drive afresh.

#include "flows/password_flow.h"

#include <functional>
#include <optional>
#include <string>

namespace kxra::flows {

namespace format_control {
inline constexpr int Title = 0; // the dialog's own caption
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Explanation = 1035;
inline constexpr int PasswordLabel = 1036;
inline constexpr int HintLabel = 1037;
inline constexpr int InitialPassword = 1038;
inline constexpr int Hint = 1039;
inline constexpr int CapsLock = 1121;
} // namespace format_control

// What the format needs beyond the drive operations of the password dialog.
struct FormatServices {
    // DevResetUFD on the admitted drive: the library's result (0 wiped and initialised).
    std::function<int()> resetConfiguration;
    // Removes the drive's AutoLogin registrations (pages 12 and 13, and this PC's
    // entries). Empty: removeDriveAutoLoginSlots below.
    std::function<void(PasswordFlow&)> removeAutoLogin;
    // Asks a monitor of another process of ours (the holder of "KXRAAES_M2") to close
    // the unit it watches and waits until it ended: a session lock during the format
    // would otherwise make it close the area mid-format. Empty: nothing is asked.
    std::function<void()> endOtherMonitors;
};

enum class FormatMode {
    Full, // no administrator key: back to the factory state
    UserWithPassword, // the initial password of page 5 is asked for
    UserWithoutPassword, // page 5 byte 192 is 2: the drive was prepared without a password
};

enum class FormatOutcome {
    Open, // the dialog is showing (also after a message that leaves it open)
    Closed, // cancelled, answered no, or refused by the administrator's setting
    Completed, // formatted; the process was ended with 0
    Failed, // formatting began and a step failed; the process was ended with -1
    Unreadable, // the pages could not be read at start; the process was ended with -1
};

class UserFormatFlow {
public:
    // The initial-password edit takes at most this many characters.
    static constexpr std::size_t kInitialPasswordChars = 16;
    static constexpr const char* kVolumeLabel = "USER_DRV";

    UserFormatFlow(PasswordFlow& flow, FormatServices services);

    // Reads pages 5 and 4 and fills the controls for the mode.
    void start();
    // Confirms, checks, formats. The typed initial password is read from control 1038.
    void onOk();
    void onCancel();

    FormatMode mode() const { return m_mode; }
    // Whether the initial-password edit is in use (the Caps Lock indicator follows it).
    bool asksPassword() const { return m_mode == FormatMode::UserWithPassword; }
    // Whether the format has begun (Cancel is disabled meanwhile).
    bool formatting() const { return m_formatting; }
    FormatOutcome outcome() const { return m_outcome; }

private:
    [[nodiscard]] bool confirmAndCheckDrive(
        drive::ConfigPage& p1, drive::ConfigPage& p2, drive::ConfigPage& p3);
    void runFullFormat(drive::ConfigPage& p3);
    void runUserFormat(drive::ConfigPage& p1, drive::ConfigPage& p2, drive::ConfigPage& p3);
    void beginFormatting();
    // Shows a failed DevResetDrive; false then.
    [[nodiscard]] bool resetUserUnit();
    void finish(bool allDone, int completedMessage);
    void end(FormatOutcome outcome, int exitCode);

    PasswordFlow& m_flow;
    FormatServices m_services;
    FormatMode m_mode = FormatMode::UserWithPassword;
    bool m_formatting = false;
    std::string m_okCaption;
    FormatOutcome m_outcome = FormatOutcome::Open;
};

// Whether the format can run on the route the drive was admitted on: only the SCSI
// route reaches the user unit's sectors. Otherwise shows why (msg::UserDriveNotAccessible on a HID route the
// person forced, msg::FormatNeedsAdministrator on a HID route for lack of rights,
// msg::FormatNeedsWindows2000Sp3 on the routes Linux does not have) and answers false.
[[nodiscard]] bool formatReachable(PasswordFlow& flow);

// The removal of the drive's AutoLogin registrations: this PC's entries of its slots
// cleared, every slot of pages 12 and 13 and the AutoLogin ID name (page 13 bytes
// 260..275) zeroed. A failed write is shown and the other write is still made. False
// when a page could not be read or written.
[[nodiscard]] bool removeDriveAutoLoginSlots(PasswordFlow& flow);

} // namespace kxra::flows
