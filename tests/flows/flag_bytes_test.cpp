// Flag bytes that the drive defines as zero / non-zero: any non-zero value counts, not
// only 1 (an administrator tool may write 2 or FFh).

#include "drive/hap_pages.h"
#include "flows/password/policy_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kxra::flows {
namespace {

struct Case {
    std::uint8_t value;
    bool on;
};

class NonZeroFlags : public testing::TestWithParam<Case> { };

TEST_P(NonZeroFlags, CountAsSetForAnyNonZeroValue)
{
    drive::ConfigPage p3 {}, p4 {}, p5 {};
    p4[2] = GetParam().value; // case sensitivity
    p3[15] = GetParam().value; // user format disabled
    p3[19] = GetParam().value; // antivirus choice locked
    p3[118] = GetParam().value; // usage expiry passed
    p5[257] = GetParam().value; // no hint used
    EXPECT_EQ(PasswordPolicy::fromPage4(p4).CaseSensitive, GetParam().on);
    EXPECT_EQ(drive::HAP3(p3).userFormatDisabled(), GetParam().on);
    EXPECT_EQ(drive::HAP3(p3).antivirusChoiceLocked(), GetParam().on);
    EXPECT_EQ(drive::HAP3(p3).usageExpired(), GetParam().on);
    EXPECT_EQ(drive::HAP5(p5).hintHidden(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, NonZeroFlags,
    testing::Values(Case { 0, false }, Case { 1, true }, Case { 2, true }, Case { 0xFF, true }),
    [](const testing::TestParamInfo<Case>& info) {
        char name[8];
        std::snprintf(name, sizeof name, "Byte%02X", info.param.value);
        return std::string(name);
    });

} // namespace
} // namespace kxra::flows
