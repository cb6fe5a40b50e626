#include "flows/password/change_password.h"

#include "drive/hap_pages.h"
#include "drive/password_policy.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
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

enum class AreaTakes { Old, New, Neither };

// After a failed change the drive may still have made it (the reply was lost): ask the
// area which password it takes, closing it again if the probe opened it.
AreaTakes areaPassword(PasswordFlow& flow, const PasswordBlock& oldPassword, const PasswordBlock& newPassword)
{
    if (flow.drive.openPrivate(oldPassword.block16()) == 0) {
        closeUserArea(flow);
        return AreaTakes::Old;
    }
    if (flow.drive.openPrivate(newPassword.block16()) == 0) {
        closeUserArea(flow);
        return AreaTakes::New;
    }
    return AreaTakes::Neither;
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
    drive::HAP1 hap1(p1);
    hap1.setPublicExponent(e);
    hap1.setModulus(n);
    hap1.setVerifier(verifier);
    hap1.setFirstUseState(drive::first_use::Normal);
    hap1.setHint(typedHint);
    if (flow.drive.savePage(1, p1) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return ChangePage1NotSaved;
    }
    // From here page 1 names the new password: what the program remembers of the pages
    // follows it, so a retry after a later failure is judged against the drive as it is.
    state.FirstUseState = drive::first_use::Normal;
    state.NoPasswordRegistered = false;

    drive::ConfigPage p13 {};
    drive::ConfigPage oldP13 {};
    bool adminPagesWritten = false;
    // Puts the pages back; a page that cannot be written back is told, because page 1
    // and the area may then disagree (the next unlock with the new password finishes
    // the change from the previous one).
    auto restore = [&] {
        bool restored = flow.drive.savePage(1, oldP1) == 0;
        if (adminPagesWritten)
            restored = flow.drive.savePage(2, oldP2) == 0 && flow.drive.savePage(13, oldP13) == 0 && restored;
        if (restored) {
            state.FirstUseState = oldFirstUse;
            state.NoPasswordRegistered = oldNoPassword;
        } else {
            showSystemError(ui, "SDM_SavePage");
        }
    };
    if (adminKey) {
        Number64 record {};
        if (expModRev(base.bytes(), hap2.adminExponent(), hap2.adminModulus(), record, driveFound) != 0) {
            showSystemError(ui, "EXP_MOD_REV 2", true);
            restore();
            return ChangeRecordFailed;
        }
        if (flow.drive.loadPage(13, p13) != 0) {
            showSystemError(ui, "SDM_LoadPage");
            restore();
            return ChangeAdminPagesUnreadable;
        }
        oldP13 = p13;
        placeAdminRecord(p2, p13, record);
        adminPagesWritten = true;
        if (flow.drive.savePage(2, p2) != 0 || flow.drive.savePage(13, p13) != 0) {
            showSystemError(ui, "SDM_SavePage");
            restore();
            return ChangeAdminPagesNotSaved;
        }
    }

    if (flow.drive.changePrivateAreaPassword(oldPassword.block16(), newPassword.block16()) != 0
        && areaPassword(flow, oldPassword, newPassword) != AreaTakes::New) {
        // The area still wants the old password: make the pages say so again.
        showSystemError(ui, "SDM_ChangePrivateAreaPassword", true);
        restore();
        return ChangeRefusedByDrive;
    }

    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(3, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return ChangePasswordPagesUnreadable;
    }
    // A slot that could not be updated was told; the change stands either way.
    if (drive::HAP3(p3).autoLoginAllowed())
        static_cast<void>(UpdateAutoLoginSlots(flow, newPassword));

    auto& typed = flow.ctx.state.TypedPassword;
    typed.clear();
    std::copy_n(newPassword.block16().begin(), kPasswordChars, typed.data());
    return ChangeOk;
}

} // namespace kxra::flows
