// The user unit's files live in the FAT file system inside lun0.img: kxra unlock
// shows them in the volume folder, kxra lock writes them back and leaves nothing
// outside the image, and a drive pulled while open keeps what was written.

#include "programs/virtual_bus_drive.h"
#include "support/fat_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isEmptyFolder(const fs::path& path)
{
    return fs::is_directory(path) && fs::is_empty(path);
}

class UserVolume : public ::testing::Test {
protected:
    UserVolume()
        : drive({ "--initial-password", "Init#2024", "--first-use", "normal" })
    {
    }
    void SetUp() override { ASSERT_EQ(drive.plug().exitCode, 0); }

    fs::path unlock()
    {
        const ProgramResult r = drive.kxra({ "--password-stdin", "unlock" }, "Init#2024\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return fs::path(r.out.substr(0, r.out.find('\n')));
    }
    // Every name on the unit, recursively, as mdir lists them (sorted).
    std::string unitListing()
    {
        const std::string at = drive.drive().string() + "/lun0.img@@" + std::to_string(32 * 512);
        const ToolRun list = runTool({ "mdir", "-/", "-b", "-a", "-i", at, "::/" });
        if (list.output == "mdir: File \"::/\" not found\n")
            return ""; // how mdir -/ answers for an empty root
        EXPECT_EQ(list.exitCode, 0) << list.output;
        std::vector<std::string> lines;
        std::istringstream in(list.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const auto& line : lines)
            sorted += line + "\n";
        return sorted;
    }
    void expectCleanFileSystem()
    {
        TempDir dir;
        const std::string partition = (dir / "p.img").string();
        ASSERT_TRUE(extractPartition((drive.drive() / "lun0.img").string(), 32 * 512, partition));
        const ToolRun fsck = runTool({ "fsck.fat", "-n", partition });
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }

    VirtualBusDrive drive;
};

TEST_F(UserVolume, LockWritesTheFilesIntoTheImageAndUnlockBringsThemBack)
{
    const fs::path mount = unlock();
    ASSERT_EQ(mount, drive.drive() / "volume");
    EXPECT_EQ(unitListing(), "");
    std::ofstream(mount / "notes.txt") << "first line\n";
    fs::create_directories(mount / "Reports 2026");
    std::ofstream(mount / "Reports 2026" / "quarterly report.bin", std::ios::binary)
        << std::string(70000, '\x5A');

    const ProgramResult locked = drive.kxra({ "lock" });
    ASSERT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_TRUE(isEmptyFolder(mount)) << "nothing of the unit outside the image while it is closed";
    EXPECT_EQ(unitListing(), "::/Reports 2026/\n::/Reports 2026/quarterly report.bin\n::/notes.txt\n");
    expectCleanFileSystem();

    EXPECT_EQ(unlock(), mount);
    EXPECT_EQ(readText(mount / "notes.txt"), "first line\n");
    EXPECT_EQ(readText(mount / "Reports 2026" / "quarterly report.bin"), std::string(70000, '\x5A'));
    // A file deleted while open is gone from the unit after the next lock.
    fs::remove(mount / "notes.txt");
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_EQ(unitListing(), "::/Reports 2026/\n::/Reports 2026/quarterly report.bin\n");
}

TEST_F(UserVolume, ADrivePulledWhileOpenKeepsWhatWasWritten)
{
    const fs::path mount = unlock();
    std::ofstream(mount / "unsaved.txt") << "written before the pull\n";
    // kxra has ended long ago; the drive goes without a lock.
    ASSERT_EQ(drive.unplug().exitCode, 0);
    EXPECT_TRUE(isEmptyFolder(mount));
    EXPECT_EQ(unitListing(), "::/unsaved.txt\n");
    ASSERT_EQ(drive.plug().exitCode, 0);
    EXPECT_EQ(readText(unlock() / "unsaved.txt"), "written before the pull\n");
}

TEST_F(UserVolume, AFileTheUnitCannotHoldKeepsItOpenAndLosesNothing)
{
    const fs::path mount = unlock();
    std::ofstream(mount / "kept.txt") << "kept\n";
    ASSERT_EQ(::mkfifo((mount / "a pipe").c_str(), 0600), 0);

    const ProgramResult refused = drive.kxra({ "lock" });
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot be unmounted"), std::string::npos) << refused.err;
    EXPECT_EQ(readText(mount / "kept.txt"), "kept\n");

    fs::remove(mount / "a pipe");
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_EQ(unitListing(), "::/kept.txt\n");
}

} // namespace
} // namespace kxra::test
