// The user unit's files between the image and the volume folder: a process killed at
// any step of a mount or an unmount leaves the files either in the folder (still
// mounted) or in the image, and the next command tidies what it left.

#include "vdrive_fixture.h"

#include "vdrive/tool_run.h"
#include "vdrive/user_volume.h"

#include <fstream>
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
    // Area 0 opened in the state, the unit mounted and a file written into it.
    void openMountAndWrite()
    {
        DriveLock lock(paths());
        auto s = loadState(paths(), nullptr);
        ASSERT_TRUE(s);
        s->areas[0].open = true;
        std::string error;
        ASSERT_TRUE(saveState(paths(), *s, &error)) << error;
        ASSERT_TRUE(mountUserVolume(paths(), &error)) << error;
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
        const ToolResult copied = runTool({ "mcopy", "-s", "-n", "-i", at, "::", out.string() + "/" });
        EXPECT_TRUE(copied.ok()) << copied.output;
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
