// The platform's files: what an open refuses, locks between two holders, positioned
// transfers and holes. Each case is one the layers above rely on (the trace never
// follows a link, the Autorun.inf guard never waits on a FIFO, the virtual drive keeps
// its images sparse).

#include "platform/file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace kxra::platform {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlatformFile, OpenRefusesWhatTheModeForbids)
{
    test::TempDir dir;
    std::ofstream(dir / "plain") << "text";
    fs::create_symlink(dir / "plain", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    FileOpen read;
    FileOpen noLink;
    noLink.noLink = true;
    FileOpen regular;
    regular.regularOnly = true;
    regular.noLink = true;
    FileOpen createNew;
    createNew.access = FileOpen::Access::Write;
    createNew.create = FileOpen::Create::New;
    struct Case {
        const char* name;
        const char* entry;
        FileOpen how;
        int error; // 0: opens
    };
    const Case cases[] = {
        { "a plain file", "plain", read, 0 },
        { "a missing file", "missing", read, ENOENT },
        { "a link, followed", "link", read, 0 },
        { "a link, refused", "link", noLink, ELOOP },
        { "a FIFO, without waiting for a writer", "fifo", regular, kFileNotRegular },
        { "a folder as a regular file", "folder", regular, kFileNotRegular },
        { "a new file", "new", createNew, 0 },
        { "a new file where one is", "plain", createNew, EEXIST },
    };
    for (const auto& c : cases) {
        int error = 0;
        const File file = File::open((dir / c.entry).string(), c.how, &error);
        EXPECT_EQ(file.valid(), c.error == 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(fs::status(dir / "new").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PlatformFile, AppendTruncateAndPositionedTransfers)
{
    test::TempDir dir;
    const std::string path = (dir / "f").string();
    FileOpen append;
    append.access = FileOpen::Access::Write;
    append.create = FileOpen::Create::IfMissing;
    append.append = true;
    {
        File a = File::open(path, append);
        File b = File::open(path, append);
        ASSERT_EQ(a.write("one\n"), 0);
        ASSERT_EQ(b.write("two\n"), 0);
        EXPECT_EQ(a.close(), 0);
    }
    EXPECT_EQ(textOf(path), "one\ntwo\n");

    FileOpen update;
    update.access = FileOpen::Access::ReadWrite;
    File file = File::open(path, update);
    const std::uint8_t patch[] = { 'T', 'W', 'O' };
    EXPECT_EQ(file.writeAt(4, patch), 3);
    std::uint8_t back[16] = {};
    EXPECT_EQ(file.readAt(4, back), 4) << "short only at the end of the file";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 4), "TWO\n");
    EXPECT_EQ(file.readAt(100, back), 0);
    EXPECT_EQ(file.size(), std::optional<std::uint64_t>(8));

    FileOpen truncate = update;
    truncate.create = FileOpen::Create::Truncate;
    EXPECT_EQ(File::open(path, truncate).size(), std::optional<std::uint64_t>(0));
}

TEST(PlatformFile, LocksConflictBetweenHoldersAndEndWithThem)
{
    test::TempDir dir;
    const std::string path = (dir / "lock").string();
    FileOpen how;
    how.access = FileOpen::Access::ReadWrite;
    how.create = FileOpen::Create::IfMissing;
    File first = File::open(path, how);
    File second = File::open(path, how);
    ASSERT_EQ(first.tryLock(FileLockKind::Shared), 0);
    EXPECT_EQ(second.tryLock(FileLockKind::Shared), 0) << "readers share";
    second.unlock();
    ASSERT_EQ(first.tryLock(FileLockKind::Exclusive), 0);
    EXPECT_EQ(second.tryLock(FileLockKind::Shared), -EWOULDBLOCK);
    EXPECT_EQ(second.tryLock(FileLockKind::Exclusive), -EWOULDBLOCK);
    first = File(); // the holder goes: its lock with it
    EXPECT_EQ(second.tryLock(FileLockKind::Exclusive), 0);
}

TEST(PlatformFile, HolesStayHolesAndDataIsFound)
{
    test::TempDir dir;
    const std::string path = (dir / "image").string();
    FileOpen how;
    how.access = FileOpen::Access::ReadWrite;
    how.create = FileOpen::Create::New;
    File image = File::open(path, how);
    constexpr std::uint64_t kMiB = 1 << 20;
    ASSERT_EQ(image.resize(8 * kMiB), 0);
    EXPECT_EQ(image.nextData(0), std::nullopt) << "a new image is one hole";
    std::vector<std::uint8_t> block(kMiB, 0xA5);
    ASSERT_EQ(image.writeAt(3 * kMiB, block), static_cast<long long>(kMiB));
    const auto extent = image.nextData(0);
    ASSERT_TRUE(extent);
    EXPECT_LE(extent->first, 3 * kMiB);
    EXPECT_GE(extent->second, 4 * kMiB);
    EXPECT_LT(extent->second, 8 * kMiB);
    EXPECT_EQ(image.nextData(extent->second), std::nullopt);

    ASSERT_EQ(image.punchHole(3 * kMiB, kMiB), 0);
    EXPECT_EQ(image.nextData(0), std::nullopt);
    std::uint8_t back[4] = { 1, 1, 1, 1 };
    EXPECT_EQ(image.readAt(3 * kMiB, back), 4);
    EXPECT_EQ(back[0] | back[1] | back[2] | back[3], 0);
    EXPECT_EQ(image.size(), std::optional<std::uint64_t>(8 * kMiB));
}

TEST(PlatformFile, UniqueFilesAreNewAndPrivate)
{
    test::TempDir dir;
    std::string a, b;
    File first = File::createUnique((dir / "t.").string(), &a);
    File second = File::createUnique((dir / "t.").string(), &b);
    ASSERT_TRUE(first.valid() && second.valid());
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), dir.path());
    EXPECT_EQ(fs::path(a).filename().string().rfind("t.", 0), 0u);
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(first.makeExecutable(), 0);
    EXPECT_TRUE(isExecutableFile(a));
    EXPECT_FALSE(isExecutableFile(b));
}

} // namespace
} // namespace kxra::platform
