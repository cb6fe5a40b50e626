#include "flows/password/change_password.h"

#include "drive/hap_pages.h"
#include "drive/password_policy.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
#include "flows/page_writes.h"
#include "flows/password/cut_change.h"
#include "flows/password/policy_text.h"
#include "flows/text_chars.h"
#include "strings/message_ids.h"

#include <algorithm>
#include <cstring>

namespace kxra::flows {

namespace {

bool policyMessage(PasswordFlow& flow, int rule, const PasswordPolicy& policy, bool change)
{
    const std::string prefix = change ? formatText(strings::msg::NewPrefix) : std::string {};
    switch (rule) {
    case 2:
        showText(flow.ctx.ui, strings::msg::PolicyNeedsLength, { prefix, std::to_string(policy.MinLength) });
        return true;
    case 5:
        showText(
            flow.ctx.ui, strings::msg::PolicyNeedsLetters, { prefix, std::to_string(policy.MinLetters) });
        return true;
    case 3:
        showText(flow.ctx.ui, strings::msg::PolicyNeedsDigits, { prefix, std::to_string(policy.MinDigits) });
        return true;
    case 4:
        showText(
            flow.ctx.ui, strings::msg::PolicyNeedsSymbols, { prefix, std::to_string(policy.MinSymbols) });
        return true;
    default:
        showSystemError(flow.ctx.ui, "SDM_CheckPasswordPolicy");
        return false;
    }
}

enum class AreaTakes { Old, New, Neither, Lost };

enum class Opening { Opened, Refused, Lost };

// Opens the area with a password; a failed open is told apart from a lost reply by
// asking the area whether it is open now.
Opening tryOpen(PasswordFlow& flow, const PasswordBlock& password)
{
    if (flow.drive.openPrivate(password.block16()) == 0)
        return Opening::Opened;
    bool open = false;
    if (flow.drive.privateAreaOpen(open) != 0)
        return Opening::Lost;
    return open ? Opening::Opened : Opening::Refused;
}

// A close the drive refused is sent once more; a second refusal is told (the unit would
// otherwise stay open unseen).
void closeAgain(PasswordFlow& flow)
{
    if (flow.drive.closePrivate() != 0)
        closeUserArea(flow);
}

// Which password the area takes, closing it again where the probe opened it.
AreaTakes areaPassword(PasswordFlow& flow, const PasswordBlock& oldPassword, const PasswordBlock& newPassword)
{
    for (const auto& [password, answer] :
        { std::pair { &oldPassword, AreaTakes::Old }, std::pair { &newPassword, AreaTakes::New } }) {
        switch (tryOpen(flow, *password)) {
        case Opening::Opened:
            closeAgain(flow);
            return answer;
        case Opening::Lost:
            return AreaTakes::Lost;
        case Opening::Refused:
            break;
        }
    }
    return AreaTakes::Neither;
}

// Changes the area password. A failed command may still have changed it (its reply
// was lost): the area is asked, and a change it did not take is sent once more.
AreaTakes changeArea(PasswordFlow& flow, const PasswordBlock& oldPassword, const PasswordBlock& newPassword)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (flow.drive.changePrivateAreaPassword(oldPassword.block16(), newPassword.block16()) == 0)
            return AreaTakes::New;
        const AreaTakes takes = areaPassword(flow, oldPassword, newPassword);
        if (takes != AreaTakes::Old)
            return takes;
    }
    return AreaTakes::Old;
}

bool registering(const PasswordBlock& oldPassword)
{
    return std::equal(kTemporaryAreaPassword.begin(), kTemporaryAreaPassword.end(),
        oldPassword.block16().begin(), oldPassword.block16().end());
}

void showOwnText(
    app::UiPort& ui, const std::string& text, app::MessageIcon icon = app::MessageIcon::Exclamation)
{
    ui.showMessage(app::UiMessage { 0, {}, text, {}, icon });
}

// The drive took the new password in page 1 and cannot be brought back to the old one.
void tellInForceUnfinished(app::UiPort& ui, bool registration)
{
    showOwnText(ui,
        registration
            ? "The drive took the new password, but the registration could not be finished (the drive "
              "stopped answering). The new password now applies: the next unlock with it finishes the "
              "registration."
            : "The drive took the new password, but the change could not be finished (the drive stopped "
              "answering). The new password now applies: the next unlock with it finishes the change "
              "(the drive may then ask for the previous password once).");
}

void tellUnknown(app::UiPort& ui, bool registration)
{
    showOwnText(ui,
        registration
            ? "The drive stopped answering while it took the new password, so it is not known whether the "
              "password was registered. Unlock with the new password; if the drive has no password, "
              "register again."
            : "The drive stopped answering while it took the new password, so it is not known whether it "
              "took it. Unlock with the new password first; if the drive refuses it, the previous password "
              "still applies.");
}

void tellNotChanged(app::UiPort& ui, bool registration)
{
    showOwnText(ui,
        registration ? "No password was registered: the drive is as it was."
                     : "The password was not changed: the previous password still applies.");
}

} // namespace

void placeAdminRecord(drive::ConfigPage& p2, drive::ConfigPage& p13, const Number64& record)
{
    drive::HAP2 hap2(p2);
    drive::HAP13 hap13(p13);
    if (hap13.passwordRecordInPage13()) {
        hap13.setPasswordRecord(record);
        hap2.setPasswordRecord({});
    } else {
        hap2.setPasswordRecord(record);
        hap13.setPasswordRecord({});
    }
}

bool changeWording(const PasswordFlow& flow, std::uint8_t firstUseState)
{
    return firstUseState == drive::first_use::MustChange || flow.facts.ChangeMode
        || flow.facts.PasswordExpired;
}

int ChangePassword(PasswordFlow& flow, const PasswordBlock& oldPassword, const PasswordBlock& newPassword,
    const PasswordBlock& confirm, const std::string& hintText)
{
    auto& ui = flow.ctx.ui;
    const bool driveFound = flow.ctx.drive.driveFound();
    drive::ConfigPage p1 {};
    if (flow.drive.loadPage(1, p1) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangePasswordPagesUnreadable;
    }
    const bool change = changeWording(flow, drive::HAP1(p1).firstUseState());
    if (!newPassword.sameText(confirm)) {
        showText(ui, change ? strings::msg::NewPasswordConfirmDiffers : strings::msg::PasswordConfirmDiffers);
        return ChangeRuleFailed;
    }
    drive::ConfigPage p4 {};
    if (flow.drive.loadPage(4, p4) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangePolicyPageUnreadable;
    }
    const PasswordPolicy policy = PasswordPolicy::fromPage4(p4);
    const std::string typedHint = firstChars(hintText, kHintChars);
    const PasswordBlock comparedHint
        = PasswordBlock::fromText(policy.CaseSensitive ? typedHint : foldLetters(typedHint), kHintChars);
    if (change && newPassword.sameText(oldPassword)) {
        showText(ui, strings::msg::NewPasswordSameAsOld);
        return ChangeRuleFailed;
    }
    if (comparedHint.sameText(newPassword)) {
        showText(ui, change ? strings::msg::NewHintSameAsNewPassword : strings::msg::HintSameAsPassword);
        return ChangeHintEqualsPassword;
    }
    int outFlag = 0;
    const int rule = drive::SDM_CheckPasswordPolicy(policy.MinLength, policy.MinLetters, policy.MinDigits,
        policy.MinSymbols, newPassword.block16().data(), kPasswordChars, &outFlag);
    if (rule == -1) {
        showSystemError(ui, "SDM_CheckPasswordPolicy", true);
        return ChangePolicyOrKeyFailed;
    }
    if (rule != 0) {
        policyMessage(flow, rule, policy, change);
        return ChangeRuleFailed;
    }

    drive::ConfigPage p2 {};
    if (flow.drive.loadPage(2, p2) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangeAdminPagesUnreadable;
    }
    const drive::HAP2 hap2(p2);
    const bool adminKey = hap2.hasAdminKey();

    // A new password key, never the same as the one in page 1 or the administrator's.
    Number64 n {}, e {};
    for (;;) {
        if (makePasswordKey(n, e, driveFound) != 0) {
            showSystemError(ui, "MakeVerifyRSAKey", true);
            return ChangePolicyOrKeyFailed;
        }
        drive::KeyBytes key {};
        std::copy(e.begin(), e.end(), key.begin());
        std::copy(n.begin(), n.end(), key.begin() + 64);
        if (key != drive::HAP1(p1).passwordKey() && !(adminKey && key == hap2.identity()))
            break;
    }

    const auto base = passwordNumber(newPassword);
    Number64 verifier {};
    if (expModRev(base.bytes(), e, n, verifier, driveFound) != 0) {
        showSystemError(ui, "EXP_MOD_REV", true);
        return ChangeAdminPagesUnreadable;
    }

    // The pages as they were: written back if the drive refuses the new area password.
    const drive::ConfigPage oldP1 = p1;
    const drive::ConfigPage oldP2 = p2;
    auto& state = flow.ctx.state;
    const std::uint8_t oldFirstUse = state.FirstUseState;
    const bool oldNoPassword = state.NoPasswordRegistered;
    const bool registration = registering(oldPassword);
    flow.facts.NewPassword = PasswordChange::None;
    drive::HAP1 hap1(p1);
    hap1.setPublicExponent(e);
    hap1.setModulus(n);
    hap1.setVerifier(verifier);
    hap1.setFirstUseState(drive::first_use::Normal);
    hap1.setHint(typedHint);
    // Page 1 is what the tool checks a typed password against: once the drive holds the
    // new one, the new password is the one that opens the drive, whatever follows (a
    // change cut before the area took it is finished from the previous password).
    switch (savePageChecked(flow.drive, 1, p1)) {
    case PageWrite::Written:
        break;
    case PageWrite::NotWritten:
        showSystemError(ui, "SDM_SavePage");
        return ChangePage1NotSaved;
    case PageWrite::Unknown:
        showSystemError(ui, "SDM_SavePage");
        flow.facts.NewPassword = PasswordChange::Unknown;
        tellUnknown(ui, registration);
        return ChangeOutcomeUnknown;
    }
    // From here page 1 names the new password: what the program remembers of the pages
    // follows it, so a retry after a later failure is judged against the drive as it is.
    state.FirstUseState = drive::first_use::Normal;
    state.NoPasswordRegistered = false;
    flow.facts.NewPassword = PasswordChange::InForce;

    drive::ConfigPage p13 {};
    drive::ConfigPage oldP13 {};
    bool adminPagesWritten = false;
    // Puts the pages back while the area still takes the old password. Where page 1
    // cannot be put back the new password stays in force, and the person is told so.
    auto rollBack = [&](int failure) {
        if (adminPagesWritten
            && (savePageRetried(flow.drive, 2, oldP2) != 0 || savePageRetried(flow.drive, 13, oldP13) != 0))
            showSystemError(ui, "SDM_SavePage");
        switch (savePageChecked(flow.drive, 1, oldP1)) {
        case PageWrite::Written:
            state.FirstUseState = oldFirstUse;
            state.NoPasswordRegistered = oldNoPassword;
            flow.facts.NewPassword = PasswordChange::None;
            tellNotChanged(ui, registration);
            return failure;
        case PageWrite::NotWritten:
            tellInForceUnfinished(ui, registration);
            return int(ChangeInForceUnfinished);
        case PageWrite::Unknown:
            break;
        }
        flow.facts.NewPassword = PasswordChange::Unknown;
        tellUnknown(ui, registration);
        return int(ChangeOutcomeUnknown);
    };
    if (adminKey) {
        Number64 record {};
        if (expModRev(base.bytes(), hap2.adminExponent(), hap2.adminModulus(), record, driveFound) != 0) {
            showSystemError(ui, "EXP_MOD_REV 2", true);
            return rollBack(ChangeRecordFailed);
        }
        if (loadPageRetried(flow.drive, 13, p13) != 0) {
            showSystemError(ui, "SDM_LoadPage");
            return rollBack(ChangeAdminPagesUnreadable);
        }
        oldP13 = p13;
        placeAdminRecord(p2, p13, record);
        adminPagesWritten = true;
        if (savePageRetried(flow.drive, 2, p2) != 0 || savePageRetried(flow.drive, 13, p13) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return rollBack(ChangeAdminPagesNotSaved);
        }
    }

    switch (changeArea(flow, oldPassword, newPassword)) {
    case AreaTakes::New:
        break;
    case AreaTakes::Lost:
        // Page 1 names the new password and the area takes the old or the new one: the
        // next unlock with the new password opens it, finishing the change where needed.
        showSystemError(ui, "SDM_ChangePrivateAreaPassword", true);
        tellInForceUnfinished(ui, registration);
        return ChangeInForceUnfinished;
    case AreaTakes::Old:
    case AreaTakes::Neither:
        // The area still wants the old password: make the pages say so again.
        showSystemError(ui, "SDM_ChangePrivateAreaPassword", true);
        return rollBack(ChangeRefusedByDrive);
    }

    // The area takes the new password: the change is made. What follows only keeps the
    // records in step, and a failure there is told without undoing anything.
    drive::ConfigPage p3 {};
    const bool stateRead = loadPageRetried(flow.drive, 3, p3) == 0;
    if (!stateRead || drive::HAP3(p3).autoLoginAllowed()) {
        if (UpdateAutoLoginSlots(flow, newPassword) != 1 && UpdateAutoLoginSlots(flow, newPassword) != 1)
            showOwnText(ui,
                "The AutoLogin registrations of this drive could not be given the new password: they "
                "ask for the password until the PC is registered again.",
                app::MessageIcon::Information);
    }

    auto& typed = flow.ctx.state.TypedPassword;
    typed.clear();
    std::copy_n(newPassword.block16().begin(), kPasswordChars, typed.data());
    return ChangeOk;
}

} // namespace kxra::flows
