#include "flows/pin_unlock/pin_unlock_flow.h"

#include "drive/drive_identity.h"
#include "drive/hap_pages.h"
#include "drive/operation_log.h"
#include "drive/sdm_pages.h"
#include "drive/secure_random.h"
#include "flows/pin_unlock/recovery_file.h"
#include "platform/secure_memory.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"

#include <algorithm>

namespace kxra::flows {

namespace {

constexpr const char* kLoadFailed = "SYSTEM-ERROR: SDM_LoadPage";
constexpr const char* kSaveFailed = "SYSTEM-ERROR: SDM_SavePage";

// Message numbers of the dialog.
namespace msg {
inline constexpr int Title = strings::msg::PinUnlockTitle;
inline constexpr int PinOutOfRange = strings::msg::PinOutOfRange;
inline constexpr int UnlockFailTry = strings::msg::PinFailureCaption;
inline constexpr int FifthFailure = strings::msg::PinFailedFiveTimes;
inline constexpr int PinWrong = strings::msg::PinWrong;
inline constexpr int CountReset = strings::msg::FailureCountReset;
inline constexpr int UserIdLabel = strings::msg::UserIdCodeLabel;
inline constexpr int PinLabel = strings::msg::PinCodeLabel;
inline constexpr int TellManager = strings::msg::TellManagerUserId;
inline constexpr int ThenTypePin = strings::msg::TypePinCodeToUnlock;
inline constexpr int Cancel = strings::msg::CancelCaption;
inline constexpr int RecoverPassword = strings::msg::RecoverPasswordCaption;
} // namespace msg

std::string idNameText(const std::array<std::uint8_t, 64>& idName)
{
    auto end = std::find(idName.begin(), idName.end(), std::uint8_t { 0 });
    return std::string(idName.begin(), end);
}

} // namespace

std::optional<std::uint32_t> drawUserIdCode()
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool ok1 = true;
        bool ok2 = true;
        const std::uint32_t high = drive::secureRandomRange(0, 9998, &ok1);
        const std::uint32_t low = drive::secureRandomRange(0, 9998, &ok2);
        if (!ok1 || !ok2)
            return std::nullopt;
        const std::uint32_t code = high * 10000 + low;
        if (code != 0)
            return code;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parsePinCode(const std::string& text)
{
    if (text.empty() || text.size() > PinUnlockFlow::kPinMaxLength)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0'); // at most 999999999
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

PinUnlockFlow::PinUnlockFlow(FlowContext& context)
    : m_context(context)
{
}

void PinUnlockFlow::showText(const std::string& text, const std::string& caption)
{
    app::UiMessage message;
    message.text = text;
    message.caption = caption;
    m_context.ui.showMessage(message);
}

void PinUnlockFlow::showString(int id, std::vector<std::string> args, const std::string& caption)
{
    app::UiMessage message;
    message.stringId = id;
    message.args = std::move(args);
    message.caption = caption;
    m_context.ui.showMessage(message);
}

void PinUnlockFlow::start()
{
    const app::DeviceRef& device = m_context.state.Device;
    drive::ConfigPage page3 {};
    if (drive::SDM_LoadPage(m_context.drive, device, drive::page::State, &page3) != drive::SdmPageOk) {
        showText(kLoadFailed);
        end(ResultFailed);
        return;
    }
    drive::HAP3 state(page3);
    m_userIdCode = state.pendingUserIdCode();
    if (m_userIdCode == 0) {
        const auto code = drawUserIdCode();
        if (!code) {
            // Without a code there is nothing to tell the administrator.
            showText("SYSTEM-ERROR: random generator", "Error");
            end(ResultFailed);
            return;
        }
        m_userIdCode = *code;
        state.setPendingUserIdCode(m_userIdCode);
        // A failed write is shown; the dialog goes on with the code it holds.
        if (drive::SDM_SavePage(m_context.drive, device, drive::page::State, &page3) != drive::SdmPageOk)
            showText(kSaveFailed);
    }
    m_recoveryAllowed = state.recoveryFileAllowed();

    app::UiPort& ui = m_context.ui;
    ui.setControlText(pin_control::UserIdCode, std::to_string(static_cast<std::int32_t>(m_userIdCode)));
    ui.setControlEnabled(pin_control::UserIdCode, false);
    ui.setFocus(pin_control::PinCode);
    ui.setControlText(
        pin_control::Title, strings::format(msg::Title, { idNameText(m_context.state.IdName) }));
    ui.setControlText(pin_control::UserIdLabel, std::string(strings::text(msg::UserIdLabel)));
    ui.setControlText(pin_control::PinLabel, std::string(strings::text(msg::PinLabel)));
    ui.setControlText(pin_control::TellManager, std::string(strings::text(msg::TellManager)));
    ui.setControlText(pin_control::ThenTypePin, std::string(strings::text(msg::ThenTypePin)));
    ui.setControlText(pin_control::Cancel, std::string(strings::text(msg::Cancel)));
    ui.setControlText(pin_control::RecoverPassword, std::string(strings::text(msg::RecoverPassword)));
    ui.setControlVisible(pin_control::RecoverPassword, m_recoveryAllowed);
    ui.setControlEnabled(pin_control::Ok, false);
}

void PinUnlockFlow::onPinEdited()
{
    m_context.ui.setControlEnabled(pin_control::Ok, true);
}

void PinUnlockFlow::onCancel()
{
    end(ResultCancel);
}

void PinUnlockFlow::onOk()
{
    app::UiPort& ui = m_context.ui;
    const app::DeviceRef& device = m_context.state.Device;
    std::string pinText = ui.controlText(pin_control::PinCode);
    const auto pin = parsePinCode(pinText);
    platform::secureWipe(pinText);

    app::UiMessage identityMessage;
    if (drive::CheckDriveIdentity(m_context.drive, device, true, &identityMessage) != 1) {
        ui.showMessage(identityMessage);
        return;
    }
    drive::ConfigPage page3 {};
    if (drive::SDM_LoadPage(m_context.drive, device, drive::page::State, &page3) != drive::SdmPageOk) {
        showText(kLoadFailed);
        return;
    }
    drive::HAP3 state(page3);
    const std::uint32_t pinBase = state.pinBase();
    if (pinBase == 0) {
        showText("SYSTEM-ERROR: Pin-code is zero.");
        return;
    }
    if (!pin) {
        ui.setFocus(pin_control::PinCode);
        showString(msg::PinOutOfRange);
        ui.setControlEnabled(pin_control::Ok, false);
        return;
    }

    if ((*pin ^ m_userIdCode) == pinBase) {
        state.setFailureCount(0);
        state.setPendingUserIdCode(0);
        state.setPinFailureCount(0);
        // Once the drive holds page 3 so, the lock is lifted: a lost reply must not be
        // told as a failure, nor a write that never came as a lifted lock.
        switch (saveLiftedLock(page3)) {
        case LockSave::Written:
            break;
        case LockSave::NotWritten:
            showText(kSaveFailed);
            showText("The drive is still locked; the same Pin-code unlocks it when typed again.");
            return;
        case LockSave::Unknown:
            showText(kSaveFailed);
            showText("The drive stopped answering while it took the Pin-code, so it is not known whether "
                     "the lock was lifted. When the drive is back, its state tells; the same Pin-code "
                     "unlocks it while it is locked.");
            m_outcomeUnknown = true;
            return;
        }
        app::UiMessage logMessage;
        if (drive::WriteOperationLog(m_context.drive, device, drive::log_event::PinCodeUnlock,
                drive::LogText {}, m_context.platform.host.computerName(), &logMessage)
                != 1
            && !logMessage.text.empty())
            ui.showMessage(logMessage);
        showString(msg::CountReset);
        end(ResultOk);
        return;
    }

    const std::uint8_t count = static_cast<std::uint8_t>(std::min<int>(state.pinFailureCount() + 1, 255));
    state.setPinFailureCount(count);
    const std::string caption = strings::format(msg::UnlockFailTry, { static_cast<int>(count) });
    if (count >= kPinFailureLimit) {
        // The administrator's Pin-code for this UserID-code becomes useless.
        state.setPinFailureCount(0);
        state.setPendingUserIdCode(0);
        if (drive::SDM_SavePage(m_context.drive, device, drive::page::State, &page3) != drive::SdmPageOk) {
            showText(kSaveFailed);
            end(ResultFailed);
            return;
        }
        showString(msg::FifthFailure, {}, caption);
        end(ResultFailed);
        return;
    }
    ui.setControlEnabled(pin_control::Ok, false);
    if (drive::SDM_SavePage(m_context.drive, device, drive::page::State, &page3) != drive::SdmPageOk) {
        showText(kSaveFailed);
        return;
    }
    ui.setFocus(pin_control::PinCode);
    showString(msg::PinWrong, {}, caption);
}

PinUnlockFlow::LockSave PinUnlockFlow::saveLiftedLock(const drive::ConfigPage& page3)
{
    const app::DeviceRef& device = m_context.state.Device;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (drive::SDM_SavePage(m_context.drive, device, drive::page::State, &page3) == drive::SdmPageOk)
            return LockSave::Written;
    }
    drive::ConfigPage held {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (drive::SDM_LoadPage(m_context.drive, device, drive::page::State, &held) == drive::SdmPageOk)
            return held == page3 ? LockSave::Written : LockSave::NotWritten;
    }
    return LockSave::Unknown;
}

void PinUnlockFlow::onRecoverPassword()
{
    // Whatever became of the file was told (or the question was cancelled).
    static_cast<void>(saveRecoveryFile(m_context));
    m_context.ui.setFocus(pin_control::PinCode);
}

} // namespace kxra::flows
