// ChangePassword where the administrator's record lives in page 13, with AutoLogin slots
// in use, and every failure on the way with what it leaves: before the drive's area
// takes the new password, pages 1, 2 and 13 are as they were and the old password
// still opens the drive.

#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "flows/key_math.h"
#include "flows/password/change_password.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

using flows::PasswordBlock;

const std::string kOld = "Start-123";
const std::string kNew = "Next-pw45";

vdrive::CreateOptions registered(bool recordInPage13)
{
    vdrive::CreateOptions o;
    o.initialPassword = kOld;
    o.firstUseChange = false;
    o.recordInPage13 = recordInPage13;
    return o;
}

std::array<std::uint8_t, 16> block16(const std::string& text)
{
    std::array<std::uint8_t, 16> b {};
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

flows::Number64 encrypted(
    const std::string& password, const drive::BigNumberBytes& e, const drive::BigNumberBytes& n)
{
    flows::Number64 base {}, out {};
    std::copy(password.begin(), password.end(), base.begin());
    EXPECT_EQ(flows::expModRev(base, e, n, out, true), 0);
    return out;
}

int change(FlowHarness& h)
{
    return flows::ChangePassword(h.flow, PasswordBlock::fromText(kOld), PasswordBlock::fromText(kNew),
        PasswordBlock::fromText(kNew), "");
}

TEST(ChangePasswordRecord, GoesWherePage13SaysAndUpdatesAutoLoginSlots)
{
    for (const bool inPage13 : { false, true }) {
        SCOPED_TRACE(inPage13 ? "record in page 13" : "record in page 2");
        FlowHarness h(registered(inPage13));
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        // Slots 1 and 3 in use, with the user's own key as their key; AutoLogin allowed.
        drive::ConfigPage p1 = h.page(1);
        const drive::BigNumberBytes e = drive::HAP1(p1).publicExponent(), n = drive::HAP1(p1).modulus();
        const auto useSlot = [&](drive::ConfigPage& page) {
            std::copy(p1.begin(), p1.begin() + 128, page.begin());
            std::fill(page.begin() + 128, page.begin() + 192, 0x5A);
        };
        h.editPage(12, useSlot);
        h.editPage(13, useSlot);
        h.editPage(3, [](drive::ConfigPage& p) { p[121] = 1; });

        ASSERT_EQ(change(h), flows::ChangeOk);
        EXPECT_EQ(h.userAreaPassword(), block16(kNew));
        drive::ConfigPage p2 = h.page(2), p12 = h.page(12), p13 = h.page(13);
        const drive::HAP2 hap2(p2);
        const auto record = encrypted(kNew, hap2.adminExponent(), hap2.adminModulus());
        const drive::BigNumberBytes none {};
        EXPECT_EQ(drive::HAP13(p13).passwordRecord(), inPage13 ? record : none);
        EXPECT_EQ(hap2.passwordRecord(), inPage13 ? none : record);
        EXPECT_EQ(drive::HAP12(p12).firstSlot().encryptedPassword(), encrypted(kNew, e, n));
        EXPECT_EQ(drive::HAP13(p13).thirdSlot().encryptedPassword(), encrypted(kNew, e, n));
        EXPECT_FALSE(drive::HAP12(p12).secondSlot().inUse()) << "an unused slot stays unused";
    }
}

struct Case {
    const char* name;
    unsigned failLoad; // the page whose next load fails (0: none)
    unsigned failSave; // the page whose next save fails (0: none)
    bool adminModulusZero; // the record cannot be computed
    bool inPage13;
    int result;
};

class ChangePasswordFailure : public testing::TestWithParam<Case> { };

TEST_P(ChangePasswordFailure, LeavesTheOldPasswordWorking)
{
    const Case& c = GetParam();
    FlowHarness h(registered(c.inPage13));
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    if (c.adminModulusZero)
        h.editPage(2, [](drive::ConfigPage& p) { std::fill(p.begin() + 64, p.begin() + 128, 0); });
    const drive::ConfigPage p1 = h.page(1), p2 = h.page(2), p13 = h.page(13);
    h.ops.failLoadOf = c.failLoad;
    h.ops.failSaveOf = c.failSave;

    EXPECT_EQ(change(h), c.result);
    EXPECT_EQ(h.page(1), p1);
    EXPECT_EQ(h.page(2), p2);
    EXPECT_EQ(h.page(13), p13);
    EXPECT_EQ(h.userAreaPassword(), block16(kOld));
    EXPECT_FALSE(h.ui.messages().empty()) << "the failure was said";
}

INSTANTIATE_TEST_SUITE_P(Steps, ChangePasswordFailure,
    testing::Values(Case { "Page1Unreadable", 1, 0, false, false, flows::ChangePasswordPagesUnreadable },
        Case { "PolicyPageUnreadable", 4, 0, false, false, flows::ChangePolicyPageUnreadable },
        Case { "Page2Unreadable", 2, 0, false, false, flows::ChangeAdminPagesUnreadable },
        Case { "Page13Unreadable", 13, 0, false, true, flows::ChangeAdminPagesUnreadable },
        Case { "Page1NotSaved", 0, 1, false, false, flows::ChangePage1NotSaved },
        Case { "RecordNotComputed", 0, 0, true, false, flows::ChangeRecordFailed },
        Case { "Page2NotSaved", 0, 2, false, false, flows::ChangeAdminPagesNotSaved },
        Case { "Page13NotSaved", 0, 13, false, true, flows::ChangeAdminPagesNotSaved }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
