// kxra-vdrive create --hint: a drive that uses hints asks for one where the
// password is set, and keeps the one typed; without it no hint is asked.

#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

struct HintCase {
    const char* name;
    std::vector<std::string> hintOption;
    const char* input; // current, new, confirmation[, new hint]
    const char* summaryLine; // what inspect shows of page 1 afterwards
};

const HintCase kHintCases[] = {
    { "HintsUsed", { "--hint", "first pet" }, "Init#2024\nNext#2025\nNext#2025\nsecond pet\n",
        "hint \"second pet\"" },
    { "NoHints", {}, "Init#2024\nNext#2025\nNext#2025\n", "hint \"\"" },
};

class VdriveHint : public ::testing::TestWithParam<HintCase> { };

TEST_P(VdriveHint, FirstUseChangeAsksForAHintOnlyWhereHintsAreUsed)
{
    std::vector<std::string> options { "--initial-password", "Init#2024", "--first-use", "change" };
    options.insert(options.end(), GetParam().hintOption.begin(), GetParam().hintOption.end());
    VirtualBusDrive drive(options);
    ASSERT_EQ(drive.plug().exitCode, 0);

    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, GetParam().input);
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err;
    const ProgramResult summary = drive.vdrive("inspect");
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_NE(
        summary.out.find(std::string("first-use state 0, ") + GetParam().summaryLine), std::string::npos)
        << summary.out;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Create, VdriveHint, ::testing::ValuesIn(kHintCases),
    [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

TEST(VdriveHintProgram, InitialHintIsShownByInspectAndAPasswordAsHintIsRefused)
{
    VirtualBusDrive drive({ "--initial-password", "Init#2024", "--hint", "first pet" });
    const ProgramResult summary = drive.vdrive("inspect");
    EXPECT_NE(summary.out.find("hint hidden 0, initial hint \"first pet\""), std::string::npos)
        << summary.out;

    ProgramRun refused;
    refused.program = builtProgram("kxra-vdrive");
    refused.args = { "create", (drive.home() / "other").string(), "--initial-password", "Init#2024", "--hint",
        "Init#2024" };
    const ProgramResult result = runProgram(refused);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("hint must differ"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(drive.home() / "other" / "state"));
}

} // namespace
} // namespace kxra::test
