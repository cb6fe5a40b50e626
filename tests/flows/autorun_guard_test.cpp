// The Autorun.inf guard on a folder standing for the user unit's root.

#include "flows/autorun/autorun_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kxra::flows {
namespace {

struct RecordingNotice : AutorunNotice {
    std::vector<std::string> shown;
    std::function<void()> whileShown;
    void show(const std::string& removedText) override
    {
        shown.push_back(removedText);
        if (whileShown)
            whileShown();
    }
};

struct RecordingAttributes : platform::FileAttributes {
    std::vector<std::string> hidden;
    bool setHidden(platform::File& file, const std::string& path) override
    {
        EXPECT_TRUE(file.valid());
        hidden.push_back(path);
        return true;
    }
};

std::string repeated(char c, std::size_t n)
{
    return std::string(n, c);
}

struct Case {
    const char* name;
    const char* entryName; // at the root
    std::string content;
    int expected;
    bool remains; // the file is still there afterwards
    std::string shown; // the notice's text; "" when no notice
};

const std::string kLong = "[AUTORUN]\r\nICON=a.ico\r\n" + repeated(' ', 240 - 23) + "\r\nopen=evil.exe\r\n";
const std::string kLongBad = "open=" + repeated('x', 495);

const Case kCases[] = {
    { "OnlyHeaderIconLabel", "AUTORUN.INF", "[AUTORUN]\r\n\r\n  icon=drive.ico\r\n\tLabel=USER\r\n", 0, true,
        "" },
    { "PrefixesIconfileLabels", "AUTORUN.INF", "[autorun]\r\nICONFILE=x.ico\r\nlabels=y\r\n", 0, true, "" },
    { "OpenLine", "AUTORUN.INF", "[AutoRun]\r\nopen=setup.exe\r\n", 1, false,
        "[AutoRun]\r\nopen=setup.exe\r\n" },
    { "LowerCaseName", "autorun.inf", "open=setup.exe\r\n", 1, false, "open=setup.exe\r\n" },
    { "ThreeBadLines", "Autorun.Inf", "shell=1\r\nopen=2\r\nicon=3\r\naction=4\r\n", 3, false,
        "shell=1\r\nopen=2\r\nicon=3\r\naction=4\r\n" },
    { "LineFeedsOnlyCleanFirstLine", "AUTORUN.INF", "[autorun]\nopen=setup.exe\nshell=x\n", 0, true, "" },
    { "LineFeedsOnlyBadFirstLine", "AUTORUN.INF", "\n\nopen=setup.exe\nicon=x\n", 1, false,
        "\n\nopen=setup.exe\nicon=x\n" },
    { "JudgedOnFirst240Bytes", "AUTORUN.INF", kLong, 0, true, "" },
    { "ShownUpTo240Bytes", "AUTORUN.INF", kLongBad, 1, false, kLongBad.substr(0, 240) },
    { "EmptyFile", "AUTORUN.INF", "", 0, true, "" },
    { "ShortHeaderAtEnd", "AUTORUN.INF", "[AUTO", 1, false, "[AUTO" },
    // A zero byte is no blank: a line it opens offends, whatever follows it; the notice
    // shows the text up to the zero.
    { "ZeroByteOpensALine", "AUTORUN.INF", std::string("[AUTORUN]\r\n\0open=evil.exe\r\n", 27), 1, false,
        "[AUTORUN]\r\n" },
    { "ZeroByteWithinAnAllowedLine", "AUTORUN.INF", std::string("icon=a.ico\0open=x\r\nlabel=U\r\n", 28), 0,
        true, "" },
};

class AutorunGuard : public ::testing::TestWithParam<Case> {
protected:
    test::TempDir root;
    RecordingNotice notice;
    RecordingAttributes attributes;
    int check() { return CheckAutorunInf(root.path().string(), notice, attributes); }
};

TEST_P(AutorunGuard, JudgesRemovesAndShows)
{
    const Case& c = GetParam();
    {
        std::ofstream file(root / c.entryName, std::ios::binary);
        file << c.content;
    }
    EXPECT_EQ(check(), c.expected);
    EXPECT_EQ(std::filesystem::exists(root / c.entryName), c.remains);
    if (c.remains) {
        EXPECT_TRUE(notice.shown.empty());
    } else {
        ASSERT_EQ(notice.shown.size(), 1u);
        EXPECT_EQ(notice.shown[0], c.shown);
        ASSERT_EQ(attributes.hidden.size(), 1u); // the placeholder was marked hidden
        EXPECT_TRUE(std::filesystem::is_empty(root.path())); // and removed after the notice
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AutorunGuard, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutorunGuardEntries, NoFileAndAFolderNamedAutorunInfAreLeftAlone)
{
    test::TempDir root;
    RecordingNotice notice;
    RecordingAttributes attributes;
    EXPECT_EQ(CheckAutorunInf(root.path().string(), notice, attributes), 0);
    std::filesystem::create_directory(root / "AUTORUN.INF");
    EXPECT_EQ(CheckAutorunInf(root.path().string(), notice, attributes), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root / "AUTORUN.INF"));
    EXPECT_TRUE(notice.shown.empty());
}

TEST(AutorunGuardEntries, PlaceholderHeldDuringTheNoticeMakesASecondCheckAnswerMinusOne)
{
    test::TempDir root;
    RecordingNotice notice;
    RecordingAttributes attributes;
    std::ofstream(root / "AUTORUN.INF") << "open=x\r\n";
    int during = 99;
    notice.whileShown = [&] {
        EXPECT_TRUE(std::filesystem::exists(root / "AUTORUN.INF"));
        EXPECT_EQ(std::filesystem::file_size(root / "AUTORUN.INF"), 0u);
        during = CheckAutorunInf(root.path().string(), notice, attributes);
    };
    EXPECT_EQ(CheckAutorunInf(root.path().string(), notice, attributes), 1);
    EXPECT_EQ(during, -1);
    EXPECT_EQ(notice.shown.size(), 1u); // no second notice
    EXPECT_FALSE(std::filesystem::exists(root / "AUTORUN.INF"));
}

TEST(AutorunGuardEntries, AnEntryThatIsNoRegularFileIsNotReadAndNeverBlocks)
{
    test::TempDir root;
    RecordingNotice notice;
    RecordingAttributes attributes;
#ifndef _WIN32 // Windows keeps no FIFO
    ASSERT_EQ(::mkfifo((root / "AUTORUN.INF").c_str(), 0600), 0);
    EXPECT_EQ(CheckAutorunInf(root.path().string(), notice, attributes), -1);
    std::filesystem::remove(root / "AUTORUN.INF");
#endif
    std::ofstream(root / "secret") << "open=secret\r\n";
    std::error_code linkError;
    std::filesystem::create_symlink(root / "secret", root / "autorun.inf", linkError);
    if (linkError)
        GTEST_SKIP() << "this system makes no symbolic links (Wine): " << linkError.message();
    EXPECT_EQ(CheckAutorunInf(root.path().string(), notice, attributes), -1);
    EXPECT_TRUE(std::filesystem::exists(root / "secret"));
    EXPECT_TRUE(notice.shown.empty());
}

#ifndef _WIN32
// What a user who is not the file's owner meets: a file they may not read, and a root
// they may not change (a volume mounted read-only). Run as that user in a child, so the
// checks hold when the suite runs as root. (Windows has no such modes or users to become.)
TEST(AutorunGuardEntries, UnreadableFileAndUnchangeableRootLoseNothing)
{
    struct Case {
        const char* name;
        mode_t fileMode;
        int expected;
        bool shown;
    };
    for (const Case& c : { Case { "mode 000", 0000, -1, false }, Case { "read-only root", 0644, 1, true } }) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        std::ofstream(root / "AUTORUN.INF") << "open=setup.exe\r\n";
        ::chmod((root / "AUTORUN.INF").c_str(), c.fileMode);
        ::chmod(root.path().c_str(), 0755); // others may look in, not change it
        EXPECT_EXIT(
            {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    std::_Exit(99);
                RecordingNotice notice;
                RecordingAttributes attributes;
                const int result = CheckAutorunInf(root.path().string(), notice, attributes);
                std::_Exit(result == c.expected && notice.shown.size() == (c.shown ? 1u : 0u) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        // The file is where it was, its bytes unchanged.
        std::ifstream kept(root / "AUTORUN.INF", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "open=setup.exe\r\n");
    }
}
#endif

} // namespace
} // namespace kxra::flows
