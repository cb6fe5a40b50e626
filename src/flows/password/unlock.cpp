#include "flows/password/unlock.h"

#include "app/models.h"
#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
#include "flows/password/change_password.h"
#include "flows/password/cut_change.h"
#include "flows/password/policy_text.h"
#include "flows/password_block.h"
#include "flows/text_chars.h"
#include "strings/message_ids.h"

#include <algorithm>

namespace kxra::flows {

namespace {

// The text of an edit, with the copy the port handed out wiped after use.
PasswordBlock takeEdit(app::UiPort& ui, int controlId, std::size_t maxChars)
{
    std::string text = ui.controlText(controlId);
    PasswordBlock block = PasswordBlock::fromText(text, maxChars);
    platform::secureWipe(text);
    return block;
}

void setTypedPassword(app::ProgramState& state, std::span<const std::uint8_t> block16)
{
    state.TypedPassword.clear();
    std::copy_n(block16.begin(), std::min<std::size_t>(block16.size(), 16), state.TypedPassword.data());
}

PasswordBlock typedPassword(const app::ProgramState& state)
{
    return PasswordBlock::fromBytes(std::span<const std::uint8_t>(state.TypedPassword.data(), 16));
}

void showLocked(app::UiPort& ui)
{
    showText(ui, strings::msg::LockedByFailures, {}, formatText(strings::msg::LockedCaption));
}

const std::array<std::uint8_t, 16> kNoText {};

struct Pages {
    drive::ConfigPage p1 {}, p2 {}, p3 {}, p4 {};
};

bool validitySet(const drive::ConfigPage& p3)
{
    return drive::ReadView<drive::HAP3>(p3)->passwordValidityDays() != 0;
}

bool setTimeRecorded(const drive::ConfigPage& p3)
{
    return drive::ReadView<drive::HAP3>(p3)->lastPasswordChange() != 0;
}

UnlockResult fromFlow(const PasswordFlow& flow, FlowResult r)
{
    if (flow.facts.AreaWantsPrevious && r.status == FlowStatus::Stopped)
        return { UnlockOutcome::PreviousPasswordNeeded, 0, 0 };
    if (flow.facts.UnitNeedsFormat && r.status == FlowStatus::Stopped)
        return { UnlockOutcome::FormatNeeded, 0, 0 };
    switch (r.status) {
    case FlowStatus::Done:
        return { UnlockOutcome::Opened, 0, 0 };
    case FlowStatus::Ended:
        return { UnlockOutcome::Ended, r.exitCode, 0 };
    case FlowStatus::Stopped:
        break;
    }
    return { UnlockOutcome::Stopped, 0, 0 };
}

UnlockResult registration(PasswordFlow& flow, const Pages& pages)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    setTypedPassword(state, kTemporaryAreaPassword);
    PasswordBlock newPassword = takeEdit(ui, control::Password, kPasswordChars);
    PasswordBlock confirm = takeEdit(ui, control::Row2Edit, kPasswordChars);
    std::string hint = firstChars(ui.controlText(control::Row3Edit), kHintChars);
    if (newPassword.empty()) {
        showText(ui, strings::msg::NoPassword);
        ui.setFocus(control::Password);
        return { UnlockOutcome::Stopped };
    }
    if (!newPassword.printable()) {
        showText(ui, strings::msg::PasswordCharacters);
        ui.setFocus(control::Password);
        return { UnlockOutcome::Stopped };
    }
    if (!PasswordPolicy::fromPage4(pages.p4).CaseSensitive) {
        newPassword.foldLetters();
        confirm.foldLetters();
    }
    if (CheckPasswordHistory(flow, newPassword) != 0)
        return { UnlockOutcome::Stopped };
    if (ChangePassword(flow, typedPassword(state), newPassword, confirm, hint) != ChangeOk)
        return { UnlockOutcome::Stopped };
    if (validitySet(pages.p3) && !setTimeRecorded(pages.p3))
        RecordPasswordSet(flow, newPassword);
    showText(ui, strings::msg::PasswordRegistered);
    return fromFlow(flow, OpenUserDrive(flow, unlock_event::Registered));
}

UnlockResult demandedChange(PasswordFlow& flow, const Pages& pages, bool caseSensitive)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    PasswordBlock newPassword = takeEdit(ui, control::Row3Edit, kPasswordChars);
    PasswordBlock confirm = takeEdit(ui, control::Row4Edit, kPasswordChars);
    std::string hint = firstChars(ui.controlText(control::Row5Edit), kHintChars);
    if (newPassword.empty()) {
        showText(ui, strings::msg::NoNewPassword);
        ui.setFocus(control::Row3Edit);
        return { UnlockOutcome::Stopped };
    }
    if (!newPassword.printable()) {
        showText(ui, strings::msg::PasswordCharacters);
        ui.setFocus(control::Row3Edit);
        return { UnlockOutcome::Stopped };
    }
    if (!caseSensitive) {
        newPassword.foldLetters();
        confirm.foldLetters();
    }
    const bool validity = validitySet(pages.p3);
    if (validity && CheckPasswordHistory(flow, newPassword) != 0)
        return { UnlockOutcome::Stopped };
    const PasswordBlock oldPassword = typedPassword(state);
    if (ChangePassword(flow, oldPassword, newPassword, confirm, hint) != ChangeOk) {
        ui.setFocus(control::Row3Edit);
        return { UnlockOutcome::Stopped };
    }
    if (validity && (!setTimeRecorded(pages.p3) || flow.facts.PasswordExpired))
        RecordPasswordSet(flow, oldPassword);
    showText(ui, strings::msg::PasswordChanged);
    return fromFlow(flow, OpenUserDrive(flow, unlock_event::Changed));
}

UnlockResult wrongPassword(PasswordFlow& flow, Pages& pages)
{
    auto& ui = flow.ctx.ui;
    drive::HAP3 hap3(pages.p3);
    const std::uint8_t limit = hap3.failureLimit();
    if (limit != 0) {
        // The count is a byte: it stays at 255 rather than wrapping to 0 (unlocked).
        if (hap3.failureCount() < 255)
            hap3.setFailureCount(static_cast<std::uint8_t>(hap3.failureCount() + 1));
        if (flow.drive.savePage(3, pages.p3) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return { UnlockOutcome::Stopped };
        }
    }
    ui.setControlText(control::Password, "");
    const int count = hap3.failureCount();
    // A record that could not be written was told; the count on the drive stands.
    auto log
        = [&](std::uint8_t event) { static_cast<void>(flow.drive.writeOperationLog(ui, event, kNoText)); };
    auto logFailure = [&] {
        log(unlock_event::WrongPassword);
        log(unlock_event::CallerText);
    };
    if (limit != 0 && count > limit) {
        logFailure();
        log(unlock_event::LockedNow);
        if (hap3.pinBase() != 0) {
            ui.setControlText(control::ChangeButton, formatText(strings::msg::PinUnlockCaption));
            ui.setControlVisible(control::ChangeButton, true);
        }
        showLocked(ui);
        return { UnlockOutcome::Locked, 0, count };
    }
    logFailure();
    if (limit != 0) {
        const std::string caption = formatText(strings::msg::FailureCountCaption, { std::to_string(count) });
        const bool formatNext = count == limit && hap3.formatAtFailureLimit();
        showText(ui, formatNext ? strings::msg::PasswordWrongFormatNext : strings::msg::PasswordWrong, {},
            caption);
    } else {
        showText(ui, strings::msg::PasswordWrong);
    }
    ui.setFocus(control::Password);
    return { UnlockOutcome::WrongPassword, 0, count };
}

template <std::size_t N> bool allZero(const std::array<std::uint8_t, N>& bytes, std::size_t count)
{
    return std::all_of(bytes.begin(), bytes.begin() + count, [](std::uint8_t b) { return b == 0; });
}

} // namespace

UnlockResult Unlock(PasswordFlow& flow, bool autoLoginSetup)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    state.clearTypedPassword();
    flow.facts.NewPassword = PasswordChange::None;
    if (!state.SessionReady.load())
        return { UnlockOutcome::NotReady };
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return { UnlockOutcome::NotReady };

    Pages pages;
    if (flow.drive.loadPage(1, pages.p1) != 0 || flow.drive.loadPage(2, pages.p2) != 0
        || flow.drive.loadPage(3, pages.p3) != 0 || flow.drive.loadPage(4, pages.p4) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return { UnlockOutcome::Stopped };
    }
    const drive::HAP1 hap1(pages.p1);
    if (hap1.firstUseState() != state.FirstUseState || allZero(pages.p1, 128) != state.NoPasswordRegistered
        || allZero(pages.p2, 128) != state.UserModeDrive) {
        showText(ui, strings::msg::NotTheFirstDrive, { std::string(app::AcceptedModelsText) });
        return { UnlockOutcome::Stopped };
    }
    if (hap1.firstUseState() == drive::first_use::MustRegister || state.NoPasswordRegistered)
        return registration(flow, pages);

    drive::HAP3 hap3(pages.p3);
    if (hap3.isLocked()) {
        showLocked(ui);
        return { UnlockOutcome::Locked, 0, hap3.failureCount() };
    }
    PasswordBlock typed = takeEdit(ui, control::Password, kPasswordChars);
    if (typed.empty()) {
        showText(ui, strings::msg::NoPassword);
        ui.setFocus(control::Password);
        return { UnlockOutcome::Stopped };
    }
    const bool caseSensitive = PasswordPolicy::fromPage4(pages.p4).CaseSensitive;
    if (!caseSensitive)
        typed.foldLetters();
    setTypedPassword(state, typed.block16());

    Number64 base {};
    std::copy_n(typed.block16().begin(), kPasswordChars, base.begin());
    Number64 result {};
    const int computed
        = expModRev(base, hap1.publicExponent(), hap1.modulus(), result, flow.ctx.drive.driveFound());
    platform::secureWipe(base.data(), base.size());
    if (computed != 0) {
        state.clearTypedPassword();
        showSystemError(ui, "EXP_MOD_REV", true);
        return { UnlockOutcome::Stopped };
    }
    if (result != hap1.verifier()) {
        state.clearTypedPassword();
        return wrongPassword(flow, pages);
    }

    hap3.setFailureCount(0);
    if (flow.facts.AntivirusBoxEnabled)
        hap3.setAntivirusOffChoice(flow.facts.AntivirusBoxChecked ? 1 : 0);
    if (flow.drive.savePage(3, pages.p3) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return { UnlockOutcome::Stopped };
    }
    if (hap1.firstUseState() == drive::first_use::MustChange || flow.facts.ChangeMode
        || flow.facts.PasswordExpired)
        return demandedChange(flow, pages, caseSensitive);
    if (autoLoginSetup)
        return { UnlockOutcome::AutoLoginSetup };
    if (validitySet(pages.p3) && !setTimeRecorded(pages.p3))
        RecordPasswordSet(flow, typedPassword(state));
    flow.facts.Title = formatText(strings::msg::UserDriveAccessible);
    ui.setControlText(control::Title, flow.facts.Title);
    return fromFlow(flow, OpenUserDrive(flow, unlock_event::Unlocked));
}

} // namespace kxra::flows

namespace kxra::flows {

UnlockResult FinishCutChange(PasswordFlow& flow, const std::string& previousText)
{
    auto& ui = flow.ctx.ui;
    if (!flow.facts.AreaWantsPrevious || !flow.ctx.state.SessionReady.load())
        return { UnlockOutcome::NotReady };
    PasswordBlock previous = PasswordBlock::fromText(previousText, kPasswordChars);
    if (!flow.ctx.state.CaseSensitive)
        previous.foldLetters();
    switch (CompleteCutChange(flow, previous)) {
    case CutChangeResult::Completed:
        break;
    case CutChangeResult::PreviousRefused:
        // Not counted: page 1 already accepted the current password.
        ui.showMessage(app::UiMessage {
            0, {}, "The drive does not take this previous password.", {}, app::MessageIcon::Exclamation });
        return { UnlockOutcome::PreviousPasswordNeeded };
    case CutChangeResult::Failed:
        return { UnlockOutcome::Stopped };
    }
    flow.facts.AreaWantsPrevious = false;
    showText(ui, strings::msg::PasswordChanged);
    return fromFlow(flow, OpenUserDrive(flow, unlock_event::Changed));
}

} // namespace kxra::flows
