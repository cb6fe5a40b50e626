// The user unit's files between the image and the volume folder: a process killed at
// any step of a mount or an unmount leaves the files either in the folder (still
// mounted) or in the image, and the next command tidies what it left; hidden marks and
// times go with the files, and what the unit cannot keep keeps it mounted.

#include "vdrive_fixture.h"

#include "support/fat_tools.h"
#include "vdrive/user_volume.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxra::vdrive::test {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UserVolumeTest : public DriveFixture {
protected:
    // Area 0 opened in the state and the unit mounted.
    void openAndMount()
    {
        DriveLock lock(paths());
        auto s = loadState(paths(), nullptr);
        ASSERT_TRUE(s);
        s->areas[0].open = true;
        std::string error;
        ASSERT_TRUE(saveState(paths(), *s, &error)) << error;
        ASSERT_TRUE(mountUserVolume(paths(), &error)) << error;
    }
    // The same, and a file written into it.
    void openMountAndWrite()
    {
        openAndMount();
        std::ofstream(paths().volume() / "letter.txt") << "dear unit\n";
    }
    Exchange closeArea() { return none(vendorCdb(0xA5, 0, 0)); }
    // What the unit holds, read back by mounting it in a fresh folder.
    std::string fileOnUnit()
    {
        const auto part = firstPartition(paths().image(0));
        EXPECT_TRUE(part);
        if (!part)
            return {};
        const fs::path out = m_dir / "read-back";
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string at = paths().image(0).string() + "@@" + std::to_string(part->start * 512);
        const kxra::test::ToolRun copied
            = kxra::test::runTool({ "mcopy", "-s", "-n", "-i", at, "::", out.string() + "/" });
        EXPECT_EQ(copied.exitCode, 0) << copied.output;
        return readText(out / "letter.txt");
    }
};

TEST_F(UserVolumeTest, CloseWritesTheFolderIntoTheImageAndEmptiesIt)
{
    openMountAndWrite();
    ASSERT_TRUE(closeArea().good());
    EXPECT_TRUE(fs::is_empty(paths().volume()));
    EXPECT_FALSE(userVolumeMounted(paths()));
    EXPECT_EQ(fileOnUnit(), "dear unit\n");
}

// The unmount saves the state once the image holds the files: killed just before
// (crash point 1) the folder is still the truth; killed just after (3) the image is.
TEST_F(UserVolumeTest, AProcessKilledAroundTheUnmountLosesNothing)
{
    auto removeDrive = [this] {
        m_bus.reset();
        fs::remove_all(m_dir / "drive");
        fs::remove_all(m_dir / "bus");
    };
    for (int crashPoint : { 1, 2, 3 }) {
        SCOPED_TRACE(crashPoint);
        removeDrive();
        makeDrive({});
        openMountAndWrite();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setCrashPointForTests(crashPoint);
            closeArea();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 77);

        // The next command finishes or undoes what the killed one left.
        ASSERT_TRUE(in(vendorCdb(0xA0, 0, 0), 16).good());
        if (userVolumeMounted(paths()))
            EXPECT_EQ(readText(paths().volume() / "letter.txt"), "dear unit\n");
        else
            EXPECT_EQ(fileOnUnit(), "dear unit\n");
        for (const char* left : { ".volume-in", ".volume-out", ".volume-check", ".lun0.img.new" })
            EXPECT_FALSE(fs::exists(paths().dir / left)) << left;
        // And a close now ends with the file in the image and nothing outside.
        ASSERT_TRUE(closeArea().good());
        EXPECT_TRUE(fs::is_empty(paths().volume()));
        EXPECT_EQ(fileOnUnit(), "dear unit\n");
    }
}

// Marks and times the host gave the unit's entries are on the unit after a close (as
// mtools sees them) and back in the folder at the next mount.
TEST_F(UserVolumeTest, HiddenMarksAndWriteTimesSurviveAClose)
{
    openMountAndWrite();
    fs::create_directories(paths().volume() / "Trend Micro");
    std::string error;
    ASSERT_TRUE(markHiddenInVolume(paths(), "Trend Micro", &error)) << error;
    const auto written = fs::last_write_time(paths().volume() / "letter.txt") - std::chrono::hours(24 * 400);
    fs::last_write_time(paths().volume() / "letter.txt", written);
    ASSERT_TRUE(closeArea().good());

    const auto part = firstPartition(paths().image(0));
    ASSERT_TRUE(part);
    const std::string at = paths().image(0).string() + "@@" + std::to_string(part->start * 512);
    const kxra::test::ToolRun attributes = kxra::test::runTool({ "mattrib", "-/", "-i", at, "::/" });
    EXPECT_NE(attributes.output.find("H      ::/Trend Micro\n"), std::string::npos) << attributes.output;

    openAndMount();
    EXPECT_EQ(readText(paths().dir / "volume.hidden"), "Trend Micro\n");
    // FAT keeps the time of the last write in steps of two seconds.
    const auto kept = fs::last_write_time(paths().volume() / "letter.txt");
    EXPECT_LE(std::chrono::abs(kept - written), std::chrono::seconds(2));
}

// What the unit cannot keep as it is refuses the close before the image is touched: the
// folder stays mounted with everything in it, and the close goes through once it is gone.
struct UnstorableCase {
    const char* name;
    std::function<void(const fs::path& volume)> make;
    std::function<void(const fs::path& volume)> remove;
    const char* says;
};

class UnstorableEntry : public UserVolumeTest, public ::testing::WithParamInterface<UnstorableCase> { };

TEST_P(UnstorableEntry, KeepsTheUnitMountedAndTheImageAsItWas)
{
    openMountAndWrite();
    const fs::path volume = paths().volume();
    GetParam().make(volume);
    const std::string image = readText(paths().image(0));

    std::string error;
    int errorNumber = 0;
    EXPECT_FALSE(unmountUserVolume(paths(), &error, &errorNumber));
    EXPECT_EQ(errorNumber, EBUSY);
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_TRUE(userVolumeMounted(paths()));
    EXPECT_EQ(readText(volume / "letter.txt"), "dear unit\n");
    EXPECT_TRUE(readText(paths().image(0)) == image) << "the image was changed";

    GetParam().remove(volume);
    ASSERT_TRUE(unmountUserVolume(paths(), &error)) << error;
    EXPECT_EQ(fileOnUnit(), "dear unit\n");
}

void touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

const UnstorableCase kUnstorable[] = {
    { "Fifo", [](const fs::path& v) { ::mkfifo((v / "a pipe").c_str(), 0600); },
        [](const fs::path& v) { fs::remove(v / "a pipe"); }, "a pipe is neither a file nor a folder" },
    { "Link", [](const fs::path& v) { fs::create_symlink("letter.txt", v / "a link"); },
        [](const fs::path& v) { fs::remove(v / "a link"); }, "a link is neither a file nor a folder" },
    { "Colon", [](const fs::path& v) { touch(v / "10:30 notes.txt"); },
        [](const fs::path& v) { fs::remove(v / "10:30 notes.txt"); }, "a character FAT does not allow" },
    { "CaseTwin",
        [](const fs::path& v) {
            fs::create_directories(v / "sub"), touch(v / "sub/A.txt"), touch(v / "sub/a.TXT");
        },
        [](const fs::path& v) { fs::remove(v / "sub/a.TXT"); },
        "sub/a.TXT: another name of its folder differs" },
    { "TrailingDot", [](const fs::path& v) { touch(v / "draft."); },
        [](const fs::path& v) { fs::remove(v / "draft."); }, "ends in a dot" },
    { "NotUtf8", [](const fs::path& v) { touch(v / "caf\xE9.txt"); },
        [](const fs::path& v) { fs::remove(v / "caf\xE9.txt"); }, "not UTF-8" },
};

INSTANTIATE_TEST_SUITE_P(Entries, UnstorableEntry, ::testing::ValuesIn(kUnstorable),
    [](const ::testing::TestParamInfo<UnstorableCase>& info) { return std::string(info.param.name); });

struct LeftoverCase {
    const char* name;
    bool mounted; // what the saved state says
    const char* staging; // the folder a killed process left, with letter.txt in it
    bool inFolderAfter; // letter.txt back in the volume folder
};

const LeftoverCase kLeftovers[] = {
    { "UnmountKilledBeforeRecordingIt", true, ".volume-out", true },
    { "UnmountKilledAfterRecordingIt", false, ".volume-out", false },
    { "MountKilledWhileStaging", false, ".volume-in", false },
};

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {
protected:
    kxra::test::TempDir m_dir;
};

TEST_P(Leftovers, AreFinishedOrRemoved)
{
    const DrivePaths p { m_dir / "d" };
    fs::create_directories(p.volume());
    fs::create_directories(p.dir / GetParam().staging);
    std::ofstream(p.dir / GetParam().staging / "letter.txt") << "dear unit\n";
    std::ofstream(p.dir / ".lun0.img.new") << "half a copy";
    std::string error;
    ASSERT_TRUE(
        writeFileAtomic(p.dir / "volume.mount", GetParam().mounted ? "mounted\n" : "unmounted\n", &error));

    recoverUserVolume(p);

    EXPECT_EQ(fs::exists(p.volume() / "letter.txt"), GetParam().inFolderAfter);
    EXPECT_FALSE(fs::exists(p.dir / GetParam().staging));
    EXPECT_FALSE(fs::exists(p.dir / ".lun0.img.new"));
}

INSTANTIATE_TEST_SUITE_P(Recovery, Leftovers, ::testing::ValuesIn(kLeftovers),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::vdrive::test
