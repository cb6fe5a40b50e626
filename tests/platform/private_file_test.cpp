// A private file is owner-only, replaces an existing file whole, and leaves nothing
// behind when it cannot be written.

#include "platform/private_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kxra::platform {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFile, IsOwnerOnlyReplacesAnOldFileWholeAndLeavesNoTemporaryFile)
{
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case c : { Case { "new", false }, Case { "replacing a readable file", true } }) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path path = dir / "ALICE.pwd";
        if (c.existing) {
            std::ofstream(path) << "an older, longer file that everybody could read";
            fs::permissions(path,
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                    | fs::perms::others_read);
        }
        const std::vector<std::uint8_t> bytes(3072, 0x5A);
        ASSERT_EQ(writePrivateFile(path.string(), bytes), PrivateFileResult::Written);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> back { std::istreambuf_iterator<char>(in), {} };
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(
            fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(PrivateFile, AMissingFolderIsAnOpenFailure)
{
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes(16, 1);
    EXPECT_EQ(writePrivateFile((dir / "none" / "x.pwd").string(), bytes), PrivateFileResult::OpenFailed);
}

} // namespace
} // namespace kxra::platform
