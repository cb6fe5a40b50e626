#pragma once

// The pin-code unlock: a drive locked by too many wrong passwords is unlocked through
// its administrator. The tool shows the drive's UserID-code (kept in page 3 until used
// up), the administrator answers with a Pin-code, and the right Pin-code
// (UserID-code XOR the pin base of page 3) resets the password failure count. Wrong
// Pin-codes are counted in page 3 as well, so closing and reopening does not reset
// them; the fifth one throws the UserID-code away.
//
// The dialog drives this flow: start() when it opens, onPinEdited() on every change
// of the Pin-code edit, onOk(), onCancel(), onRecoverPassword(). kxra drives it the
// same way with the Pin-code from its command line.

#include "drive/config_page.h"
#include "flows/flow_context.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kxra::flows {

namespace pin_control {
inline constexpr int Title = 0; // the dialog's own caption
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int UserIdLabel = 1010;
inline constexpr int PinLabel = 1011;
inline constexpr int TellManager = 1012;
inline constexpr int UserIdCode = 1054; // read-only
inline constexpr int PinCode = 1121;
inline constexpr int RecoverPassword = 1141;
inline constexpr int ThenTypePin = 1204;
} // namespace pin_control

class PinUnlockFlow {
public:
    // How the dialog ends.
    static constexpr int ResultOk = 1; // the failure count was reset
    static constexpr int ResultCancel = 2;
    static constexpr int ResultFailed = -1; // page 3 unreadable, or the fifth wrong Pin-code
    // The most consecutive wrong Pin-codes before the UserID-code is thrown away.
    static constexpr std::uint8_t kPinFailureLimit = 5;
    // The Pin-code edit takes at most this many characters.
    static constexpr std::size_t kPinMaxLength = 9;

    explicit PinUnlockFlow(FlowContext& context);

    // Reads page 3, issues and stores a UserID-code when none is pending, fills the
    // controls. Ends the dialog with ResultFailed when page 3 cannot be read.
    void start();
    void onPinEdited();
    // Checks the Pin-code typed into control 1121.
    void onOk();
    void onCancel();
    // Builds the Password-Recovery file and saves it where the person says.
    void onRecoverPassword();

    // Set once the dialog has ended.
    std::optional<int> result() const { return m_result; }
    std::uint32_t userIdCode() const { return m_userIdCode; }
    // Whether the "Recover Password" button is offered (page 3 byte 32 is 1).
    bool recoveryAllowed() const { return m_recoveryAllowed; }
    // The drive stopped answering while it took the lifted lock: whether the lock is
    // lifted is not known (after a message saying so).
    bool outcomeUnknown() const { return m_outcomeUnknown; }

private:
    void showText(const std::string& text, const std::string& caption = {});
    void showString(int id, std::vector<std::string> args = {}, const std::string& caption = {});
    void end(int result) { m_result = result; }
    enum class LockSave { Written, NotWritten, Unknown };
    // Page 3 with the lock lifted, saved and, where the save failed, read back.
    LockSave saveLiftedLock(const drive::ConfigPage& page3);

    FlowContext& m_context;
    std::uint32_t m_userIdCode = 0;
    bool m_recoveryAllowed = false;
    std::optional<int> m_result;
    bool m_outcomeUnknown = false;
};

// A new UserID-code: two parts of 0..9998 each from the operating system's generator,
// part1 * 10000 + part2, so 0..99989998 as before; 0 means "none issued" on the drive,
// so a draw of 0 is drawn again. Nothing when the generator failed.
std::optional<std::uint32_t> drawUserIdCode();

// Whether a Pin-code text is acceptable: 1..9 decimal digits, value not 0.
std::optional<std::uint32_t> parsePinCode(const std::string& text);

} // namespace kxra::flows
