// The recovery file's suggested name comes from the drive's ID-Name: it may only ever
// name a file in the folder the person chooses, whatever bytes the page holds.

#include "flows/pin_unlock/recovery_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxra::flows {
namespace {

struct Case {
    const char* name;
    std::string idName;
    std::string expected;
};

class RecoveryFileName : public testing::TestWithParam<Case> { };

TEST_P(RecoveryFileName, StaysAPlainFileName)
{
    const std::string base = recoveryFileBaseName(GetParam().idName);
    EXPECT_EQ(base, GetParam().expected);
    const std::filesystem::path folder = "/home/user/Desktop";
    EXPECT_EQ((folder / base).parent_path(), folder);
}

INSTANTIATE_TEST_SUITE_P(IdNames, RecoveryFileName,
    testing::Values(Case { "plain", "BOB-DRIVE", "BOB-DRIVE" }, Case { "parent", "../x", ".._x" },
        Case { "absolute", "/etc/x", "_etc_x" }, Case { "backslashes", "..\\..\\x", ".._.._x" },
        Case { "control", std::string("a\nb\x7f", 4), "a_b_" },
        Case { "dots only", "..", "Password-Recovery" }, Case { "empty", "", "Password-Recovery" },
        Case { "cut at NUL", std::string("ok\0/etc/x", 9), "ok" },
        Case { "japanese kept", "\xe5\x90\x8d\xe5\x89\x8d", "\xe5\x90\x8d\xe5\x89\x8d" }),
    [](const testing::TestParamInfo<Case>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

} // namespace
} // namespace kxra::flows
