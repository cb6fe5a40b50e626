#include "flows/password/admission_checks.h"

#include "drive/hap_pages.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

#include <algorithm>

namespace kxra::flows {

namespace {

bool allBytes(const drive::BigNumberBytes& bytes, std::uint8_t value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

template <std::size_t N> bool allZero(const std::array<std::uint8_t, N>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

int StructualCheck(PasswordFlow& flow, FlowResult& ended)
{
    if (flow.ctx.state.Device.path().empty())
        return 1;
    if (flow.drive.checkInit() != 0)
        return 2;
    drive::ConfigPage p1 {}, p2 {}, p13 {};
    if (flow.drive.loadPage(1, p1) != 0 || flow.drive.loadPage(2, p2) != 0
        || flow.drive.loadPage(13, p13) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return 3;
    }
    const drive::HAP1 hap1(p1);
    const drive::HAP2 hap2(p2);
    const drive::HAP13 hap13(p13);
    const drive::BigNumberBytes verifier = hap1.verifier();
    if (allBytes(verifier, kExpiredWipeMarker)) {
        showText(flow.ctx.ui, strings::msg::UsageExpiredWiped);
        ended = endProcess(flow, 0);
        return 255;
    }
    if (allBytes(verifier, kWipeMarker)) {
        showText(flow.ctx.ui, strings::msg::UserDriveWiped);
        ended = endProcess(flow, 0);
        return 255;
    }
    const bool noUserKey = !hap1.hasPassword();
    const bool noVerifier = allZero(verifier);
    const bool noAdminKey = !hap2.hasAdminKey();
    const bool noRecord
        = allZero(hap13.passwordRecordInPage13() ? hap13.passwordRecord() : hap2.passwordRecord());
    if ((!noUserKey && noVerifier) || (!noAdminKey && noRecord) || (!noAdminKey && noUserKey))
        return 255;
    return 0;
}

} // namespace kxra::flows
