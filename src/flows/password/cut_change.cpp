#include "flows/password/cut_change.h"

#include "drive/hap_pages.h"
#include "flows/flow_messages.h"
#include "flows/key_math.h"
#include "flows/password/change_password.h"

#include <span>

namespace kxra::flows {

namespace {

std::span<const std::uint8_t> typedBlock(const PasswordFlow& flow)
{
    return std::span<const std::uint8_t>(flow.ctx.state.TypedPassword.data(), 16);
}

// The area answered (a refusal, not a lost drive) and is open, or closed.
enum class AreaState { Open, Closed, Unknown };

AreaState askArea(PasswordFlow& flow)
{
    bool open = false;
    if (flow.drive.privateAreaOpen(open) != 0)
        return AreaState::Unknown;
    return open ? AreaState::Open : AreaState::Closed;
}

// The administrator's record of the password: page 1 already names it, the record may
// still hold the previous one when the cut came before pages 2 and 13 were written.
bool rewriteAdminRecord(PasswordFlow& flow, const PasswordBlock& password)
{
    auto& ui = flow.ctx.ui;
    drive::ConfigPage p2 {}, p13 {};
    if (flow.drive.loadPage(2, p2) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return false;
    }
    const drive::HAP2 hap2(p2);
    if (!hap2.hasAdminKey())
        return true;
    Number64 record {};
    const auto base = passwordNumber(password);
    if (expModRev(
            base.bytes(), hap2.adminExponent(), hap2.adminModulus(), record, flow.ctx.drive.driveFound())
        != 0) {
        showSystemError(ui, "EXP_MOD_REV 2", true);
        return false;
    }
    if (flow.drive.loadPage(13, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return false;
    }
    placeAdminRecord(p2, p13, record);
    if (flow.drive.savePage(2, p2) != 0 || flow.drive.savePage(13, p13) != 0) {
        showSystemError(ui, "SDM_SavePage");
        return false;
    }
    return true;
}

} // namespace

AreaOpening OpenAreaWithTypedPassword(PasswordFlow& flow)
{
    // The command may have run with its reply lost, or failed once: ask, then try once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (flow.drive.openPrivate(typedBlock(flow)) == 0)
            return AreaOpening::Opened;
        const AreaState state = askArea(flow);
        if (state == AreaState::Open)
            return AreaOpening::Opened;
        if (state == AreaState::Unknown)
            return AreaOpening::Failed;
    }
    // The drive answers and refuses the password page 1 accepts: a cut change. After a
    // cut registration the area still carries the temporary password.
    if (flow.drive.changePrivateAreaPassword(kTemporaryAreaPassword, typedBlock(flow)) == 0
        && flow.drive.openPrivate(typedBlock(flow)) == 0) {
        rewriteAdminRecord(flow, PasswordBlock::fromBytes(typedBlock(flow)));
        return AreaOpening::Opened;
    }
    return askArea(flow) == AreaState::Closed ? AreaOpening::RefusesTyped : AreaOpening::Failed;
}

CutChangeResult CompleteCutChange(PasswordFlow& flow, const PasswordBlock& previous)
{
    const PasswordBlock typed = PasswordBlock::fromBytes(typedBlock(flow));
    if (flow.drive.changePrivateAreaPassword(previous.block16(), typed.block16()) != 0) {
        // A lost reply: the area may have changed all the same.
        if (flow.drive.openPrivate(typed.block16()) != 0)
            return askArea(flow) == AreaState::Closed ? CutChangeResult::PreviousRefused
                                                      : CutChangeResult::Failed;
        flow.drive.closePrivate();
    }
    if (!rewriteAdminRecord(flow, typed))
        return CutChangeResult::Failed;
    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(3, p3) == 0 && drive::HAP3(p3).autoLoginAllowed())
        UpdateAutoLoginSlots(flow, typed);
    return CutChangeResult::Completed;
}

} // namespace kxra::flows
