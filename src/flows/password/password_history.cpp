#include "drive/hap_pages.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
#include "flows/password/change_password.h"

#include <algorithm>

namespace kxra::flows {

namespace {

// The password under the administrator's key: 0, or the EXP_MOD_REV result.
int adminRecord(PasswordFlow& flow, const drive::HAP2& hap2, const PasswordBlock& password, Number64& out)
{
    const auto base = passwordNumber(password);
    return expModRev(
        base.bytes(), hap2.adminExponent(), hap2.adminModulus(), out, flow.ctx.drive.driveFound());
}

} // namespace

int CheckPasswordHistory(PasswordFlow& flow, const PasswordBlock& password)
{
    drive::ConfigPage p2 {};
    if (flow.drive.loadPage(2, p2) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return 2;
    }
    const drive::HAP2 hap2(p2);
    // No administrator key, no history: nothing was ever recorded to compare with.
    if (!hap2.hasAdminKey())
        return 0;
    Number64 h {};
    if (adminRecord(flow, hap2, password, h) != 0) {
        showSystemError(flow.ctx.ui, "EXP_MOD_REV", true);
        return 3;
    }
    drive::ConfigPage p14 {};
    if (flow.drive.loadPage(14, p14) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return 2;
    }
    if (drive::HAP14(p14).contains(h)) {
        showText(flow.ctx.ui, 57615);
        return -1;
    }
    return 0;
}

void RecordPasswordSet(PasswordFlow& flow, const PasswordBlock& password)
{
    auto& ui = flow.ctx.ui;
    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(3, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return;
    }
    drive::HAP3 hap3(p3);
    hap3.setLastPasswordChange(static_cast<drive::PageTime>(flow.ctx.platform.clock.wallTime()));
    hap3.setUsageExpired(false);
    if (flow.facts.PasswordExpired) {
        drive::ConfigPage p2 {}, p14 {};
        if (flow.drive.loadPage(2, p2) != 0 || flow.drive.loadPage(14, p14) != 0) {
            showSystemError(ui, "SDM_LoadPage");
            return;
        }
        const drive::HAP2 hap2(p2);
        if (hap2.hasAdminKey()) {
            Number64 h {};
            if (adminRecord(flow, hap2, password, h) != 0) {
                showSystemError(ui, "EXP_MOD_REV", true);
                return;
            }
            drive::HAP14(p14).setRecord(hap3.historySlot(), h);
            hap3.advanceHistorySlot();
            if (flow.drive.savePage(14, p14) != 0) {
                showSystemError(ui, "SDM_SavePage");
                return;
            }
        }
    }
    if (flow.drive.savePage(3, p3) != 0)
        showSystemError(ui, "SDM_SavePage");
}

int UpdateAutoLoginSlots(PasswordFlow& flow, const PasswordBlock& newPassword)
{
    auto& ui = flow.ctx.ui;
    drive::ConfigPage p12 {}, p13 {};
    if (flow.drive.loadPage(12, p12) != 0 || flow.drive.loadPage(13, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return 0;
    }
    drive::HAP12 hap12(p12);
    drive::HAP13 hap13(p13);
    drive::AutoLoginSlot slots[3] = { hap12.firstSlot(), hap12.secondSlot(), hap13.thirdSlot() };
    const auto base = passwordNumber(newPassword);
    for (int i = 0; i < 3; ++i) {
        if (!slots[i].inUse())
            continue;
        Number64 record {};
        if (expModRev(base.bytes(), slots[i].publicExponent(), slots[i].modulus(), record,
                flow.ctx.drive.driveFound())
            != 0) {
            showSystemError(ui, i == 0 ? "EXP_MOD_REV 3" : "EXP_MOD_REV 4", true);
            return 0;
        }
        slots[i].setEncryptedPassword(record);
    }
    if ((slots[0].inUse() || slots[1].inUse()) && flow.drive.savePage(12, p12) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return 0;
    }
    if (slots[2].inUse() && flow.drive.savePage(13, p13) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return 0;
    }
    return 1;
}

} // namespace kxra::flows
