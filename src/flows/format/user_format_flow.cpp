#include "flows/format/user_format_flow.h"

#include "app/host_utilities.h"
#include "drive/dev_reset_drive.h"
#include "drive/hap_pages.h"
#include "drive/operation_log_ring.h"
#include "flows/autologin/autologin.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
#include "flows/password_block.h"
#include "platform/secure_memory.h"
#include "strings/message_ids.h"

#include <algorithm>
#include <cstdio>

namespace kxra::flows {

namespace {

namespace msg {
inline constexpr int Cancel = strings::msg::CancelCaption;
inline constexpr int Hint = strings::msg::HintLabel;
inline constexpr int NotTheDrive = strings::msg::NotTheFirstDrive;
inline constexpr int UserExplainWithPassword = strings::msg::UserFormatNoticeWithPassword;
inline constexpr int UserExplain = strings::msg::UserFormatNotice;
inline constexpr int UserFormat = strings::msg::UserFormatCaption;
inline constexpr int Formatting = strings::msg::FormattingStatus;
inline constexpr int InitialPassword = strings::msg::InitialPasswordLabel;
inline constexpr int UserCompleted = strings::msg::UserFormatDone;
inline constexpr int AskUser = strings::msg::UserFormatQuestion;
inline constexpr int FullExplain = strings::msg::FullFormatNotice;
inline constexpr int FullFormat = strings::msg::FullFormatCaption;
inline constexpr int AskFull = strings::msg::FullFormatQuestion;
inline constexpr int FullCompleted = strings::msg::FullFormatDone;
inline constexpr int NoInitialPassword = strings::msg::NoInitialPassword;
inline constexpr int WrongInitialPassword = strings::msg::InitialPasswordWrong;
inline constexpr int Disabled = strings::msg::UserFormatDisabled;
inline constexpr int UserTitle = strings::msg::UserFormatTitle;
} // namespace msg

// The monitoring copy of the tool, asked to close before the pages are read.
constexpr const char* kMonitorTitle = "QVX7-PKDmonitor";
// How the drive is named in the "not the drive you connected" message.
constexpr const char* kDriveWord = "USBメモリ";
constexpr std::uint8_t kNoInitialPassword = 2; // page 5 byte 192

std::string idNameText(const std::array<std::uint8_t, 64>& idName)
{
    const auto end = std::find(idName.begin(), idName.end(), std::uint8_t { 0 });
    return std::string(idName.begin(), end);
}

} // namespace

bool formatReachable(PasswordFlow& flow)
{
    const app::ProgramState& state = flow.ctx.state;
    switch (state.Device.bHid) {
    case app::AccessPath::DriveLetter:
        return true;
    case app::AccessPath::Hid:
        showText(flow.ctx.ui,
            state.ForceHid ? strings::msg::UserDriveNotAccessible : strings::msg::FormatNeedsAdministrator);
        return false;
    default:
        showText(flow.ctx.ui, strings::msg::FormatNeedsWindows2000Sp3);
        return false;
    }
}

bool removeDriveAutoLoginSlots(PasswordFlow& flow)
{
    AutoLoginEntries entries(flow.ctx.platform.settings);
    return AutoLogin(flow, entries).removeDriveRegistrations();
}

UserFormatFlow::UserFormatFlow(PasswordFlow& flow, FormatServices services)
    : m_flow(flow)
    , m_services(std::move(services))
{
    if (!m_services.removeAutoLogin)
        // What could not be removed was told; the format goes on.
        m_services.removeAutoLogin = [](PasswordFlow& f) { static_cast<void>(removeDriveAutoLoginSlots(f)); };
}

void UserFormatFlow::end(FormatOutcome outcome, int exitCode)
{
    m_outcome = outcome;
    m_flow.ctx.ui.endProcess(exitCode);
}

void UserFormatFlow::start()
{
    app::UiPort& ui = m_flow.ctx.ui;
    drive::ConfigPage p5 {};
    drive::ConfigPage p4 {};
    if (m_flow.drive.loadPage(drive::page::InitialCopy, p5) != 0
        || m_flow.drive.loadPage(drive::page::Policy, p4) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        end(FormatOutcome::Unreadable, -1);
        return;
    }
    const drive::HAP5 hap5(p5);
    if (m_flow.ctx.state.UserModeDrive) {
        m_mode = FormatMode::Full;
        ui.setControlText(format_control::Explanation, formatText(msg::FullExplain));
        ui.setControlText(format_control::Ok, formatText(msg::FullFormat));
        ui.setControlText(format_control::Title, formatText(msg::FullFormat));
    } else if (hap5.initialFirstUseState() == kNoInitialPassword) {
        m_mode = FormatMode::UserWithoutPassword;
        ui.setControlText(format_control::Explanation, formatText(msg::UserExplain));
        ui.setControlText(format_control::Ok, formatText(msg::UserFormat));
        ui.setControlText(format_control::Title, formatText(msg::UserFormat));
    } else {
        m_mode = FormatMode::UserWithPassword;
        ui.setControlText(format_control::Explanation, formatText(msg::UserExplainWithPassword));
        ui.setControlText(format_control::Ok, formatText(msg::UserFormat));
        ui.setControlText(
            format_control::Title, formatText(msg::UserTitle, { idNameText(m_flow.ctx.state.IdName) }));
    }
    ui.setControlText(format_control::Cancel, formatText(msg::Cancel));

    const bool password = asksPassword();
    ui.setControlVisible(format_control::PasswordLabel, password);
    ui.setControlVisible(format_control::InitialPassword, password);
    const bool hint = password && !hap5.hintHidden();
    ui.setControlVisible(format_control::HintLabel, hint);
    ui.setControlVisible(format_control::Hint, hint);
    if (password) {
        ui.setControlText(format_control::PasswordLabel, formatText(msg::InitialPassword));
        ui.setFocus(format_control::InitialPassword);
    }
    if (hint) {
        ui.setControlText(format_control::HintLabel, formatText(msg::Hint));
        ui.setControlText(format_control::Hint, hap5.initialHint());
    }
    ui.setControlText(format_control::CapsLock, "Caps Lock: ON");
}

void UserFormatFlow::onCancel()
{
    if (!m_formatting)
        m_outcome = FormatOutcome::Closed;
}

bool UserFormatFlow::confirmAndCheckDrive(drive::ConfigPage& p1, drive::ConfigPage& p2, drive::ConfigPage& p3)
{
    app::UiPort& ui = m_flow.ctx.ui;
    app::UiMessage question;
    question.stringId = m_mode == FormatMode::Full ? msg::AskFull : msg::AskUser;
    question.icon = app::MessageIcon::Exclamation;
    question.defaultAnswer = app::DefaultAnswer::No; // every file of the unit would go
    if (!ui.askYesNo(question)) {
        m_outcome = FormatOutcome::Closed;
        return false;
    }
    if (m_flow.drive.checkDriveIdentity(ui, true) != 1)
        return false;

    // The antivirus and a monitoring copy of the tool would hold the unit open, and the
    // monitor would close it under the format at the next session lock.
    platform::Platform& platform = m_flow.ctx.platform;
    app::CloseAntivirus(platform.processes, platform.windows, platform.clock);
    if (m_services.endOtherMonitors)
        m_services.endOtherMonitors();
    for (int round = 0; round < 5; ++round) {
        if (const auto window = app::FindWindowTitled(platform.windows, kMonitorTitle))
            platform.windows.requestClose(*window);
        platform.clock.sleepMs(100);
    }

    if (m_flow.drive.loadPage(drive::page::UserPassword, p1) != 0
        || m_flow.drive.loadPage(drive::page::AdminKey, p2) != 0
        || m_flow.drive.loadPage(drive::page::State, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return false;
    }
    const app::ProgramState& state = m_flow.ctx.state;
    const drive::HAP1 hap1(p1);
    if (hap1.firstUseState() != state.FirstUseState || hap1.hasPassword() == state.NoPasswordRegistered
        || drive::HAP2(p2).hasAdminKey() == state.UserModeDrive) {
        showText(ui, msg::NotTheDrive, { kDriveWord });
        return false;
    }
    return true;
}

void UserFormatFlow::onOk()
{
    if (m_formatting || m_outcome != FormatOutcome::Open)
        return;
    drive::ConfigPage p1 {};
    drive::ConfigPage p2 {};
    drive::ConfigPage p3 {};
    if (!confirmAndCheckDrive(p1, p2, p3))
        return;
    if (m_mode == FormatMode::Full)
        runFullFormat(p3);
    else
        runUserFormat(p1, p2, p3);
}

void UserFormatFlow::beginFormatting()
{
    app::UiPort& ui = m_flow.ctx.ui;
    m_formatting = true;
    m_okCaption = ui.controlText(format_control::Ok);
    ui.setControlText(format_control::Ok, formatText(msg::Formatting));
    ui.setControlEnabled(format_control::Cancel, false);
}

bool UserFormatFlow::resetUserUnit()
{
    const int reset = m_flow.drive.resetUserDrive(kVolumeLabel);
    if (reset == 0)
        return true;
    char code[16];
    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(reset));
    showSystemError(m_flow.ctx.ui, std::string("DevResetDrive (error-code: ") + code + ")", true);
    return false;
}

void UserFormatFlow::finish(bool allDone, int completedMessage)
{
    app::UiPort& ui = m_flow.ctx.ui;
    ui.setControlText(format_control::Ok, m_okCaption);
    ui.setControlEnabled(format_control::Cancel, true);
    m_formatting = false;
    if (!allDone) {
        // The failures were shown one by one; "completed" would hide them.
        end(FormatOutcome::Failed, -1);
        return;
    }
    showText(ui, completedMessage);
    app::DismissDiskPrompts();
    end(FormatOutcome::Completed, 0);
}

void UserFormatFlow::runFullFormat(drive::ConfigPage& p3)
{
    app::UiPort& ui = m_flow.ctx.ui;
    const drive::Hap3KeptBytes kept = drive::HAP3(p3).keptBytes();
    beginFormatting();
    if (drive::HAP3(p3).autoLoginAllowed())
        m_services.removeAutoLogin(m_flow);
    bool allDone = true;
    if (!m_services.resetConfiguration || m_services.resetConfiguration() != 0) {
        showSystemError(ui, "DevResetUFD");
        allDone = false;
    }
    allDone = resetUserUnit() && allDone;
    app::DismissDiskPrompts();

    drive::ConfigPage fresh {};
    if (m_flow.drive.loadPage(drive::page::State, fresh) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        finish(false, 0);
        return;
    }
    drive::HAP3(fresh).setKeptBytes(kept);
    if (m_flow.drive.savePage(drive::page::State, fresh) != 0) {
        showSystemError(ui, "SDM_SavePage");
        finish(false, 0);
        return;
    }
    finish(allDone, msg::FullCompleted);
}

void UserFormatFlow::runUserFormat(drive::ConfigPage& p1, drive::ConfigPage& p2, drive::ConfigPage& p3)
{
    app::UiPort& ui = m_flow.ctx.ui;
    drive::ConfigPage p4 {};
    drive::ConfigPage p5 {};
    drive::ConfigPage p13 {};
    if (m_flow.drive.loadPage(drive::page::Policy, p4) != 0
        || m_flow.drive.loadPage(drive::page::InitialCopy, p5) != 0
        || m_flow.drive.loadPage(drive::page::AutoLogin3, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return;
    }
    if (drive::HAP3(p3).userFormatDisabled()) {
        showText(ui, msg::Disabled);
        m_outcome = FormatOutcome::Closed;
        return;
    }

    PasswordBlock initial;
    if (m_mode == FormatMode::UserWithPassword) {
        std::string typed = ui.controlText(format_control::InitialPassword);
        initial = PasswordBlock::fromText(typed, kInitialPasswordChars);
        platform::secureWipe(typed);
        if (initial.empty()) {
            showText(ui, msg::NoInitialPassword);
            ui.setFocus(format_control::InitialPassword);
            return;
        }
        if (!drive::HAP4(p4).caseSensitive())
            initial.foldLetters();
        Number64 block {};
        std::copy_n(initial.block16().begin(), kPasswordChars, block.begin());
        const drive::ReadView<drive::HAP5> hap5(p5);
        const Number64 exponent = hap5->initialExponent();
        const Number64 modulus = hap5->initialModulus();
        Number64 encrypted {};
        const int rc = expModRev(block, exponent, modulus, encrypted, m_flow.ctx.drive.driveFound());
        platform::secureWipe(block.data(), block.size());
        if (rc != 0)
            return;
        if (encrypted != hap5->initialVerifier()) {
            showText(ui, msg::WrongInitialPassword);
            ui.setControlText(format_control::InitialPassword, {});
            ui.setFocus(format_control::InitialPassword);
            return;
        }
    }

    beginFormatting();
    const bool resetDone = resetUserUnit();
    app::DismissDiskPrompts();

    // The pages must always name a password the area takes, also when the format is cut
    // at any command. The reset leaves the area on the temporary password, which every
    // unlock accepts as the bridge to the password page 1 names (as after a cut
    // registration). So the pages go to the initial state first and the area follows
    // last: a cut in between leaves page 1 naming the initial password and the area on
    // the temporary one, never the old password on one side and the initial on the other.
    const auto areaTakes = [this](std::span<const std::uint8_t> password16) {
        if (m_flow.drive.openPrivate(password16) != 0)
            return false;
        closeUserArea(m_flow);
        return true;
    };
    const std::span<const std::uint8_t> temporary(drive::kTemporaryAreaPassword);
    const bool withPassword = m_mode == FormatMode::UserWithPassword;
    // Where the reset reported a failure, the area may or may not have been reset.
    const bool onTemporary = resetDone || areaTakes(temporary);
    const bool onInitial = !onTemporary && withPassword && areaTakes(initial.block16());
    if (!onTemporary && !onInitial) {
        // The area was never reset: it still takes the password it had, and the pages
        // still say so. The drive opens as before; the format can be run again.
        if (withPassword)
            showSystemError(ui, "SDM_ChangePrivateAreaPassword");
        finish(false, 0);
        return;
    }

    drive::HAP3 hap3(p3);
    hap3.setFailureCount(0);
    hap3.setPinFailureCount(0);
    hap3.setPendingUserIdCode(0);
    // Page 1 and the password record return to the administrator's initial copy (page 5).
    const drive::ReadView<drive::HAP5> hap5(p5);
    drive::HAP1 hap1(p1);
    hap1.setPasswordKey(hap5->initialPasswordKey());
    hap1.setVerifier(hap5->initialVerifier());
    hap1.setFirstUseState(hap5->initialFirstUseState());
    if (drive::HAP13(p13).passwordRecordInPage13())
        drive::HAP13(p13).setPasswordRecord(hap5->initialPasswordRecord());
    else
        drive::HAP2(p2).setPasswordRecord(hap5->initialPasswordRecord());
    hap1.setHintBytes(hap5->initialHintBytes());

    bool written = true;
    bool page1Written = false;
    for (const auto& [number, page] :
        { std::pair { drive::page::UserPassword, &p1 }, std::pair { drive::page::AdminKey, &p2 },
            std::pair { drive::page::State, &p3 }, std::pair { drive::page::AutoLogin3, &p13 } }) {
        const bool saved = m_flow.drive.savePage(number, *page) == 0;
        if (!saved)
            showSystemError(ui, "SDM_SavePage");
        written = written && saved;
        if (number == drive::page::UserPassword)
            page1Written = saved;
    }

    bool areaReady = true;
    if (withPassword && onTemporary) {
        if (!page1Written) {
            // Page 1 may still name the old password: the area stays on the temporary
            // one, which opens with either.
            areaReady = false;
        } else if (m_flow.drive.changePrivateAreaPassword(temporary, initial.block16()) != 0) {
            // The change may have been made with its reply lost; or the area may still
            // hold the temporary password, and the change can be made once more.
            areaReady = areaTakes(initial.block16())
                || (areaTakes(temporary)
                    && (m_flow.drive.changePrivateAreaPassword(temporary, initial.block16()) == 0
                        || areaTakes(initial.block16())));
            if (!areaReady)
                showSystemError(ui, "SDM_ChangePrivateAreaPassword");
        }
    }
    if (hap3.autoLoginAllowed())
        m_services.removeAutoLogin(m_flow);
    const std::array<std::uint8_t, 16> noCallerText {};
    // A record that could not be written was told; the format stands.
    static_cast<void>(m_flow.drive.writeOperationLog(ui, drive::log_event::UserFormat, noCallerText));
    finish(resetDone && written && areaReady, msg::UserCompleted);
}

} // namespace kxra::flows
