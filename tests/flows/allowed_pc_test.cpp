// The permitted-PC rule of pages 6 and 15: every listed file must exist, or (page 3
// byte 122) one of them suffices. An empty path counts as satisfied in the every-file
// rule and as absent in the one-file rule; four empty paths allow the drive.

#include "flow_harness.h"

#include "strings/message_ids.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kxra::test {
namespace {

enum class Path { Present, Missing, Empty };

struct Case {
    const char* name;
    bool anyFile;
    std::vector<Path> paths;
    bool allowed;
};

class AllowedPc : public testing::TestWithParam<Case> { };

TEST_P(AllowedPc, AdmitsTheDriveOnlyWhereTheRuleHolds)
{
    const Case& c = GetParam();
    TempDir dir;
    vdrive::CreateOptions options;
    options.initialPassword = "Pw0Alpha!";
    options.firstUseChange = false;
    options.anyFile = c.anyFile;
    int n = 0;
    for (const Path kind : c.paths) {
        const auto file = dir / ("file" + std::to_string(++n) + ".txt");
        if (kind == Path::Present)
            std::ofstream(file) << "here\n";
        options.permittedFiles.push_back(kind == Path::Empty ? std::string() : file.string());
    }
    FlowHarness h(options);
    const auto result = h.admit();
    if (c.allowed) {
        EXPECT_EQ(result.result.status, flows::FlowStatus::Done);
        EXPECT_EQ(result.layout, flows::Layout::Unlock);
    } else {
        EXPECT_EQ(result.result.status, flows::FlowStatus::Ended);
        ASSERT_FALSE(h.ui.messageIds().empty());
        EXPECT_EQ(h.ui.messageIds().back(), strings::msg::PcNotAllowed);
        EXPECT_EQ(h.ui.exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, AllowedPc,
    testing::Values(Case { "EveryAllPresent", false, { Path::Present, Path::Present, Path::Present }, true },
        Case { "EveryOneMissing", false, { Path::Present, Path::Missing, Path::Present }, false },
        Case { "EveryEmptyCountsAsThere", false, { Path::Empty, Path::Present, Path::Empty, Path::Present },
            true },
        Case { "EveryEmptyAndMissing", false, { Path::Empty, Path::Missing }, false },
        Case { "EveryAllEmpty", false, { Path::Empty, Path::Empty, Path::Empty, Path::Empty }, true },
        Case { "AnyOnePresent", true, { Path::Missing, Path::Missing, Path::Missing, Path::Present }, true },
        Case { "AnyNonePresent", true, { Path::Missing, Path::Missing }, false },
        Case { "AnyEmptyDoesNotCount", true, { Path::Empty, Path::Missing, Path::Empty }, false },
        Case { "AnyAllEmpty", true, { Path::Empty, Path::Empty, Path::Empty, Path::Empty }, true }),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
