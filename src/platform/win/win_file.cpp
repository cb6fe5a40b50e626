#include "platform/file.h"

#include "platform/win/private_security.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_path.h"
#include "platform/win/win_text.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <random>
#include <utility>
#include <vector>

namespace kxra::platform {

namespace {

HANDLE handleOf(File::Native native)
{
    return reinterpret_cast<HANDLE>(native);
}

// Locks between processes are advisory on Linux; on Windows a locked range also blocks
// reads and writes of others. The lock therefore covers one byte far past any data.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The data of the next transfer as a DWORD count (at most 1 GiB per call).
DWORD chunk(std::size_t size)
{
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// Positioned transfers move a synchronous handle's file pointer: it is put back, so a
// positioned transfer leaves the sequential position as pread and pwrite do.
class PointerKeeper {
public:
    explicit PointerKeeper(HANDLE handle)
        : m_handle(handle)
    {
        LARGE_INTEGER zero {};
        m_saved = ::SetFilePointerEx(handle, zero, &m_position, FILE_CURRENT) != 0;
    }
    ~PointerKeeper()
    {
        if (m_saved)
            ::SetFilePointerEx(m_handle, m_position, nullptr, FILE_BEGIN);
    }
    PointerKeeper(const PointerKeeper&) = delete;
    PointerKeeper& operator=(const PointerKeeper&) = delete;

private:
    HANDLE m_handle;
    LARGE_INTEGER m_position {};
    bool m_saved = false;
};

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED position {};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

bool isReparseLink(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag {};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        && (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool isDirectory(HANDLE handle)
{
    FILE_BASIC_INFO basic {};
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file of a disk, not a device, a pipe, a console or a folder.
bool isRegularFile(HANDLE handle)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    FILE_STANDARD_INFO standard {};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return false; // a volume or a disk device answers no file information
    return !standard.Directory;
}

int truncateToZero(HANDLE handle)
{
    FILE_END_OF_FILE_INFO end {};
    return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? 0 : win::lastErrno();
}

void markSparse(HANDLE handle)
{
    FILE_SET_SPARSE_BUFFER sparse {};
    sparse.SetSparse = TRUE;
    DWORD returned = 0;
    // A file system without holes (FAT) refuses: the file then grows with real blocks.
    ::DeviceIoControl(handle, FSCTL_SET_SPARSE, &sparse, sizeof sparse, nullptr, 0, &returned, nullptr);
}

} // namespace

File::~File()
{
    if (valid())
        ::CloseHandle(handleOf(m_native));
}

File::File(File&& other) noexcept
    : m_native(std::exchange(other.m_native, kNone))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (valid())
            ::CloseHandle(handleOf(m_native));
        m_native = std::exchange(other.m_native, kNone);
    }
    return *this;
}

File File::open(const std::string& path, const FileOpen& how, int* error)
{
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return File();
    };
    if (path.empty())
        return fail(ENOENT);
    // A device name ("\\.\PhysicalDrive0", "NUL", "COM1") is never a regular file, and is
    // not even opened as one: opening can wait on the device.
    if (how.regularOnly && win::namesDevice(path))
        return fail(kFileNotRegular);

    DWORD access = 0;
    switch (how.access) {
    case FileOpen::Access::Read:
        access = GENERIC_READ;
        break;
    case FileOpen::Access::Write:
        access = GENERIC_WRITE;
        break;
    case FileOpen::Access::ReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    }
    if (how.append && how.access != FileOpen::Access::Read) {
        // Appending only: every write goes to the end in one piece.
        access &= ~static_cast<DWORD>(GENERIC_WRITE);
        access |= (FILE_GENERIC_WRITE & ~static_cast<DWORD>(FILE_WRITE_DATA));
    }
    DWORD disposition = OPEN_EXISTING;
    switch (how.create) {
    case FileOpen::Create::No:
        disposition = OPEN_EXISTING;
        break;
    case FileOpen::Create::IfMissing:
    case FileOpen::Create::Truncate:
        disposition = OPEN_ALWAYS;
        break;
    case FileOpen::Create::New:
        disposition = CREATE_NEW;
        break;
    }
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (how.noLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (how.folder)
        flags |= FILE_FLAG_BACKUP_SEMANTICS;
    win::PrivateSecurity security(how.folder);
    const std::wstring wide = win::widen(path);
    win::UniqueHandle handle(
        ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            security.attributes(), disposition, flags, nullptr));
    if (!handle.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ACCESS_DENIED && (how.regularOnly || how.folder)) {
            // A folder opened as a file is refused as "access denied".
            const DWORD attributes = ::GetFileAttributesW(wide.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return fail(how.folder ? EACCES : kFileNotRegular);
        }
        return fail(win::errnoOfWindowsError(code));
    }
    if (how.noLink && isReparseLink(handle.get()))
        return fail(ELOOP);
    if (how.folder && !isDirectory(handle.get()))
        return fail(ENOTDIR);
    if (how.regularOnly && !isRegularFile(handle.get()))
        return fail(kFileNotRegular);
    if (how.create == FileOpen::Create::Truncate) {
        if (const int rc = truncateToZero(handle.get()); rc != 0)
            return fail(rc);
    }
    return File(reinterpret_cast<Native>(handle.release()));
}

File File::createUnique(const std::string& prefix, std::string* createdPath, int* error)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    int last = EEXIST;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i)
            name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
        FileOpen how;
        how.access = FileOpen::Access::ReadWrite;
        how.create = FileOpen::Create::New;
        how.noLink = true;
        File file = open(name, how, &last);
        if (file.valid()) {
            if (createdPath)
                *createdPath = name;
            return file;
        }
        if (last != EEXIST)
            break;
    }
    if (error)
        *error = last;
    return File();
}

long long File::readSome(std::span<std::uint8_t> buffer)
{
    if (!valid())
        return -EBADF;
    DWORD got = 0;
    if (!::ReadFile(handleOf(m_native), buffer.data(), chunk(buffer.size()), &got, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
            return 0; // the writer closed its end: the end of the input
        return -win::errnoOfWindowsError(code);
    }
    return got;
}

long long File::read(std::span<std::uint8_t> buffer)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const long long n = readSome(buffer.subspan(got));
        if (n < 0)
            return n;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

int File::write(std::span<const std::uint8_t> bytes)
{
    if (!valid())
        return -EBADF;
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(
                handleOf(m_native), bytes.data() + done, chunk(bytes.size() - done), &written, nullptr))
            return -win::lastErrno(); // ENOSPC on a full disk
        if (written == 0)
            return -EIO;
        done += written;
    }
    return 0;
}

int File::write(const std::string& text)
{
    return write(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

long long File::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    if (!valid())
        return -EBADF;
    const PointerKeeper keep(handleOf(m_native));
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        if (!::ReadFile(
                handleOf(m_native), buffer.data() + done, chunk(buffer.size() - done), &got, &position)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            return -win::errnoOfWindowsError(code);
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

long long File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (!valid())
        return -EBADF;
    const PointerKeeper keep(handleOf(m_native));
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED position = at(offset + done);
        DWORD written = 0;
        if (!::WriteFile(
                handleOf(m_native), bytes.data() + done, chunk(bytes.size() - done), &written, &position))
            return -win::lastErrno();
        if (written == 0)
            break;
        done += written;
    }
    return static_cast<long long>(done);
}

std::optional<std::uint64_t> File::size()
{
    LARGE_INTEGER size {};
    if (!valid() || !::GetFileSizeEx(handleOf(m_native), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

int File::resize(std::uint64_t bytes)
{
    if (!valid())
        return -EBADF;
    const auto current = size();
    if (current && bytes > *current)
        markSparse(handleOf(m_native)); // grown as a hole, not with real blocks
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(bytes);
    return ::SetFileInformationByHandle(handleOf(m_native), FileEndOfFileInfo, &end, sizeof end)
        ? 0
        : -win::lastErrno();
}

int File::punchHole(std::uint64_t offset, std::uint64_t length)
{
    if (!valid())
        return -EBADF;
    if (length == 0)
        return 0;
    markSparse(handleOf(m_native));
    FILE_ZERO_DATA_INFORMATION range {};
    range.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    range.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + length);
    DWORD returned = 0;
    if (!::DeviceIoControl(
            handleOf(m_native), FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0, &returned, nullptr))
        return -win::lastErrno();
    return 0;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> File::nextData(std::uint64_t offset)
{
    const auto total = size();
    if (!total || offset >= *total)
        return std::nullopt;
    FILE_ALLOCATED_RANGE_BUFFER query {};
    query.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    query.Length.QuadPart = static_cast<LONGLONG>(*total - offset);
    FILE_ALLOCATED_RANGE_BUFFER found {};
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(handleOf(m_native), FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query,
        &found, sizeof found, &returned, nullptr);
    if (!ok && ::GetLastError() != ERROR_MORE_DATA)
        return std::pair<std::uint64_t, std::uint64_t>(offset, *total); // no holes known: all data
    if (returned < sizeof found)
        return std::nullopt; // nothing but a hole up to the end
    const std::uint64_t start
        = std::max<std::uint64_t>(offset, static_cast<std::uint64_t>(found.FileOffset.QuadPart));
    const std::uint64_t end = std::min<std::uint64_t>(
        *total, static_cast<std::uint64_t>(found.FileOffset.QuadPart + found.Length.QuadPart));
    if (start >= end)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(start, end);
}

int File::sync()
{
    if (!valid())
        return -EBADF;
    return ::FlushFileBuffers(handleOf(m_native)) ? 0 : -win::lastErrno();
}

int File::makeExecutable()
{
    // Windows runs a program by its name and contents; there is no mode bit to set.
    return valid() ? 0 : -EBADF;
}

int File::makePrivate()
{
    if (!valid())
        return -EBADF;
    const int rc = win::makeHandlePrivate(handleOf(m_native), isDirectory(handleOf(m_native)));
    return rc == 0 ? 0 : -rc;
}

int File::tryLock(FileLockKind kind)
{
    if (!valid())
        return -EBADF;
    OVERLAPPED range = {};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    const DWORD flags
        = LOCKFILE_FAIL_IMMEDIATELY | (kind == FileLockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(handleOf(m_native), flags, 0, 1, 0, &range))
        return 0;
    const DWORD code = ::GetLastError();
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? -EWOULDBLOCK
                                                                    : -win::errnoOfWindowsError(code);
}

int File::lock(FileLockKind kind)
{
    if (!valid())
        return -EBADF;
    OVERLAPPED range = {};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = kind == FileLockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    return ::LockFileEx(handleOf(m_native), flags, 0, 1, 0, &range) ? 0 : -win::lastErrno();
}

void File::unlock()
{
    if (!valid())
        return;
    OVERLAPPED range = {};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(handleOf(m_native), 0, 1, 0, &range);
}

int File::close()
{
    if (!valid())
        return 0;
    const HANDLE handle = handleOf(std::exchange(m_native, kNone));
    return ::CloseHandle(handle) ? 0 : -win::lastErrno();
}

int syncFolder(const std::string& path)
{
    int error = 0;
    const File folder = File::open(path.empty() ? "." : path, FileOpen { .folder = true }, &error);
    if (!folder.valid())
        return -error;
    // NTFS journals its folder entries itself; a folder handle takes no flush without
    // write access, which a rename does not need.
    ::FlushFileBuffers(handleOf(folder.native()));
    return 0;
}

int makePrivateFolder(const std::string& path)
{
    win::PrivateSecurity security(true);
    if (::CreateDirectoryW(win::widen(path).c_str(), security.attributes()))
        return 0;
    return -win::lastErrno();
}

std::string ownExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return win::narrow(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

bool isExecutableFile(const std::string& path)
{
    if (path.empty())
        return false;
    const std::wstring wide = win::widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    DWORD type = 0;
    return ::GetBinaryTypeW(wide.c_str(), &type) != 0;
}

std::optional<std::uint64_t> allocatedBytes(const std::string& path)
{
    DWORD high = 0;
    const DWORD low = ::GetCompressedFileSizeW(win::widen(path).c_str(), &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR)
        return std::nullopt;
    return static_cast<std::uint64_t>(high) << 32 | low;
}

} // namespace kxra::platform
