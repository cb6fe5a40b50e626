// Files through Windows handles: what an open refuses (devices, folders, links), locks
// that order programs without blocking anyone's reads, positioned transfers, sparse
// images, private files, the hidden attribute, folder changes and the write probe.

#include "platform/file.h"
#include "platform/file_checks.h"
#include "platform/folder_watch.h"
#include "platform/private_file.h"
#include "platform/win/win_file_attributes.h"
#include "platform/win/win_path.h"
#include "platform/win/win_text.h"
#include "platform/win/win_volume_ops.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

namespace kxra::platform {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WinPath, DevicesAreKnownBeforeAnythingOpensThem)
{
    for (const char* device :
        { "\\\\.\\PhysicalDrive0", "\\\\.\\E:", "//./pipe/x", "NUL", "C:\\folder\\nul.txt", "com1",
            "LPT9.log", "C:\\x\\CON", "conin$", "\\\\?\\Volume{0a1b}", "\\\\?\\GLOBALROOT\\Device\\X" })
        EXPECT_TRUE(win::namesDevice(device)) << device;
    for (const char* file : { "C:\\folder\\file.txt", "nullable", "com10", "LPT", "C:\\console\\x",
             "\\\\?\\Volume{0a1b}\\file", "\\\\?\\C:\\long\\path", "" })
        EXPECT_FALSE(win::namesDevice(file)) << file;
}

TEST(WinFile, OpenRefusesWhatTheModeForbids)
{
    test::TempDir dir;
    std::ofstream(dir / "plain") << "text";
    fs::create_directory(dir / "folder");
    FileOpen read;
    FileOpen regular;
    regular.regularOnly = true;
    FileOpen createNew;
    createNew.access = FileOpen::Access::Write;
    createNew.create = FileOpen::Create::New;
    FileOpen folder;
    folder.folder = true;
    struct Case {
        const char* name;
        std::string path;
        FileOpen how;
        int error; // 0: opens
    };
    const Case cases[] = {
        { "a plain file", (dir / "plain").string(), read, 0 },
        { "a missing file", (dir / "missing").string(), read, ENOENT },
        { "a folder as a regular file", (dir / "folder").string(), regular, kFileNotRegular },
        { "a device as a regular file", "NUL", regular, kFileNotRegular },
        { "a disk as a regular file", "\\\\.\\PhysicalDrive0", regular, kFileNotRegular },
        { "a folder as a folder", (dir / "folder").string(), folder, 0 },
        { "a file as a folder", (dir / "plain").string(), folder, ENOTDIR },
        { "a new file", (dir / "new").string(), createNew, 0 },
        { "a new file where one is", (dir / "plain").string(), createNew, EEXIST },
    };
    for (const Case& c : cases) {
        int error = 0;
        const File file = File::open(c.path, c.how, &error);
        EXPECT_EQ(file.valid(), c.error == 0) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
    EXPECT_EQ(notARegularFile((dir / "folder").string(), true), "a folder");
    EXPECT_EQ(notARegularFile("NUL", true), "a device");
    EXPECT_EQ(notARegularFile((dir / "plain").string(), true), "");
    EXPECT_EQ(notARegularFile((dir / "missing").string(), true), "");
    EXPECT_EQ(notARegularFile((dir / "plain").string(), true, 2), "larger than 2 bytes");
}

TEST(WinFile, TruncateAppendAndPositionedTransfers)
{
    test::TempDir dir;
    const std::string path = (dir / "data").string();
    std::ofstream(path) << "0123456789";
    FileOpen readWrite;
    readWrite.access = FileOpen::Access::ReadWrite;
    File file = File::open(path, readWrite);
    ASSERT_TRUE(file.valid());
    std::uint8_t four[4] = {};
    ASSERT_EQ(file.readAt(6, four), 4);
    EXPECT_EQ(std::string(four, four + 4), "6789");
    const std::uint8_t ab[2] = { 'a', 'b' };
    ASSERT_EQ(file.writeAt(2, ab), 2);
    // Positioned transfers leave the sequential position where it was.
    std::uint8_t first[3] = {};
    ASSERT_EQ(file.read(first), 3);
    EXPECT_EQ(std::string(first, first + 3), "01a");
    EXPECT_EQ(file.readAt(20, four), 0) << "past the end";
    file = File();
    EXPECT_EQ(textOf(path), "01ab456789");

    FileOpen append;
    append.access = FileOpen::Access::Write;
    append.create = FileOpen::Create::IfMissing;
    append.append = true;
    File log = File::open(path, append);
    ASSERT_TRUE(log.valid());
    ASSERT_EQ(log.write(std::string("!")), 0);
    ASSERT_EQ(log.close(), 0);
    EXPECT_EQ(textOf(path), "01ab456789!");

    FileOpen truncate;
    truncate.access = FileOpen::Access::Write;
    truncate.create = FileOpen::Create::Truncate;
    File fresh = File::open(path, truncate);
    ASSERT_TRUE(fresh.valid());
    EXPECT_EQ(fresh.size(), 0u);
}

TEST(WinFile, LocksOrderHoldersAndBlockNobodysReads)
{
    test::TempDir dir;
    const std::string path = (dir / "lock").string();
    std::ofstream(path) << "state";
    FileOpen how;
    how.access = FileOpen::Access::ReadWrite;
    File first = File::open(path, how);
    File second = File::open(path, how);
    ASSERT_TRUE(first.valid() && second.valid());
    ASSERT_EQ(first.tryLock(FileLockKind::Exclusive), 0);
    EXPECT_EQ(second.tryLock(FileLockKind::Exclusive), -EWOULDBLOCK);
    EXPECT_EQ(second.tryLock(FileLockKind::Shared), -EWOULDBLOCK);
    // The lock is advisory, as on Linux: the data stays readable and writable for others.
    std::uint8_t bytes[5] = {};
    EXPECT_EQ(second.readAt(0, bytes), 5);
    EXPECT_EQ(textOf(path), "state");
    first.unlock();
    EXPECT_EQ(second.tryLock(FileLockKind::Shared), 0);
    EXPECT_EQ(first.tryLock(FileLockKind::Shared), 0);
    EXPECT_EQ(first.tryLock(FileLockKind::Exclusive), -EWOULDBLOCK);
}

TEST(WinFile, ImagesGrowAsHolesAndHolesReadAsZeros)
{
    test::TempDir dir;
    const std::string path = (dir / "image").string();
    FileOpen how;
    how.access = FileOpen::Access::ReadWrite;
    how.create = FileOpen::Create::New;
    File image = File::open(path, how);
    ASSERT_TRUE(image.valid());
    constexpr std::uint64_t size = 64ull << 20;
    ASSERT_EQ(image.resize(size), 0);
    EXPECT_EQ(image.size(), size);
    std::vector<std::uint8_t> block(65536, 0xA5);
    ASSERT_EQ(image.writeAt(1 << 20, block), static_cast<long long>(block.size()));
    const int punched = image.punchHole(1 << 20, 4096);
    if (punched == 0) {
        std::uint8_t back[4096] = {};
        std::fill(std::begin(back), std::end(back), 0xFF);
        ASSERT_EQ(image.readAt(1 << 20, back), 4096);
        EXPECT_TRUE(std::all_of(std::begin(back), std::end(back), [](std::uint8_t b) { return b == 0; }));
    } else {
        EXPECT_LT(punched, 0) << "a file system without holes says so";
    }
    const auto data = image.nextData(0);
    ASSERT_TRUE(data);
    EXPECT_LE(data->first, 1u << 20);
    EXPECT_GT(data->second, data->first);
}

// Who the file's access list lets in: the SID of every entry that allows something, or
// nothing when the list cannot be read.
std::vector<std::string> allowedSids(const std::string& path)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(win::widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
            nullptr, &acl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return {};
    std::vector<std::string> sids;
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text)) {
            sids.push_back(win::narrow(text));
            ::LocalFree(text);
        }
    }
    ::LocalFree(descriptor);
    return sids;
}

std::string ownSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::vector<unsigned char> buffer(256);
    DWORD size = 0;
    std::string sid;
    if (::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = win::narrow(text);
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

TEST(WinPrivateFile, WrittenWholeUnderItsNameForItsUserAlone)
{
    test::TempDir dir;
    const std::string path = (dir / "recovery.pwd").string();
    std::ofstream(path) << "old";
    const std::vector<std::uint8_t> bytes(3072, 0x5A);
    ASSERT_EQ(writePrivateFile(path, bytes), PrivateFileResult::Written);
    EXPECT_EQ(textOf(path), std::string(3072, 'Z'));
    // The user is let in and no group of others (Everyone, Users) is; the system itself
    // (LocalSystem) may stay, as Wine keeps it beside the owner.
    const std::string user = ownSid();
    ASSERT_FALSE(user.empty());
    const std::vector<std::string> allowed = allowedSids(path);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), user), allowed.end());
    for (const std::string& sid : allowed)
        EXPECT_TRUE(sid == user || sid == "S-1-5-18") << sid << " may open the file";
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left += entry.path().filename() != "recovery.pwd";
    EXPECT_EQ(left, 0) << "no temporary file stays";
    EXPECT_EQ(writePrivateFile((dir / "missing" / "x.pwd").string(), bytes), PrivateFileResult::OpenFailed);
}

TEST(WinFileAttributes, TheHiddenBitIsSetThroughTheOpenFile)
{
    test::TempDir dir;
    fs::create_directory(dir / "Trend Micro");
    FileOpen folder;
    folder.folder = true;
    File open = File::open((dir / "Trend Micro").string(), folder);
    ASSERT_TRUE(open.valid());
    win::WinFileAttributes attributes;
    EXPECT_TRUE(attributes.setHidden(open, (dir / "Trend Micro").string()));
    const DWORD bits = ::GetFileAttributesW((dir / "Trend Micro").wstring().c_str());
    EXPECT_NE(bits & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(bits & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(WinFolderWatch, AChangeInTheFolderIsSeenAndTakenOnce)
{
    test::TempDir dir;
    const auto watch = watchFolder(dir.path().string());
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->handle().valid());
    EXPECT_FALSE(watch->waitForChange(50));
    std::ofstream(dir / "SERIAL1") << "dir=x\n";
    EXPECT_TRUE(watch->waitForChange(5000));
    EXPECT_FALSE(watch->waitForChange(50));
    EXPECT_EQ(watchFolder((dir / "missing").string()), nullptr);
}

TEST(WinVolumeOps, TheWriteProbeLeavesNothingAndKeepsTheUsersP)
{
    test::TempDir dir;
    win::WinVolumeOps volumes;
    EXPECT_TRUE(volumes.probeWrite(dir.path().string()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    std::ofstream(dir / "P") << "the user's";
    EXPECT_TRUE(volumes.probeWrite(dir.path().string()));
    EXPECT_EQ(textOf(dir / "P"), "the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(volumes.probeWrite((dir / "missing").string()));
    EXPECT_TRUE(volumes.flush(dir.path().string())) << "a folder on a bigger volume has its files flushed";
}

} // namespace
} // namespace kxra::platform
