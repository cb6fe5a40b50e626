#include "platform/file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace kxra::platform {

namespace {

int fdOf(File::Native native)
{
    return static_cast<int>(native);
}

int openFlags(const FileOpen& how)
{
    int flags = O_CLOEXEC;
    switch (how.access) {
    case FileOpen::Access::Read:
        flags |= O_RDONLY;
        break;
    case FileOpen::Access::Write:
        flags |= O_WRONLY;
        break;
    case FileOpen::Access::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (how.create) {
    case FileOpen::Create::No:
        break;
    case FileOpen::Create::IfMissing:
        flags |= O_CREAT;
        break;
    case FileOpen::Create::Truncate:
        flags |= O_CREAT | O_TRUNC;
        break;
    case FileOpen::Create::New:
        flags |= O_CREAT | O_EXCL;
        break;
    }
    if (how.append)
        flags |= O_APPEND;
    if (how.noLink)
        flags |= O_NOFOLLOW;
    // A FIFO must not hang the open: it returns at once and is refused below.
    if (how.regularOnly)
        flags |= O_NONBLOCK;
    if (how.folder)
        flags |= O_DIRECTORY;
    return flags;
}

// pread or pwrite until every byte moved, the file ended or the system took nothing:
// the bytes moved, or -errno.
template <typename Transfer, typename Bytes>
long long positioned(Transfer transfer, int fd, Bytes* data, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

} // namespace

File::~File()
{
    if (valid())
        ::close(fdOf(m_native));
}

File::File(File&& other) noexcept
    : m_native(std::exchange(other.m_native, kNone))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (valid())
            ::close(fdOf(m_native));
        m_native = std::exchange(other.m_native, kNone);
    }
    return *this;
}

File File::open(const std::string& path, const FileOpen& how, int* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), openFlags(how), 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error)
            *error = errno;
        return File();
    }
    File file(fd);
    if (how.regularOnly) {
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (error)
                *error = kFileNotRegular;
            return File();
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return file;
}

File File::createUnique(const std::string& prefix, std::string* createdPath, int* error)
{
    std::string pattern = prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return File();
    }
    if (createdPath)
        createdPath->assign(name.data());
    return File(fd);
}

long long File::readSome(std::span<std::uint8_t> buffer)
{
    if (!valid())
        return -EBADF;
    for (;;) {
        const ssize_t n = ::read(fdOf(m_native), buffer.data(), buffer.size());
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -errno;
    }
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
        const ssize_t n = ::write(fdOf(m_native), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno; // ENOSPC on a full disk
        if (n == 0)
            return -EIO;
        done += static_cast<std::size_t>(n);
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
    return valid() ? positioned(::pread, fdOf(m_native), buffer.data(), buffer.size(), offset) : -EBADF;
}

long long File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    return valid() ? positioned(::pwrite, fdOf(m_native), bytes.data(), bytes.size(), offset) : -EBADF;
}

std::optional<std::uint64_t> File::size()
{
    struct stat info { };
    if (!valid() || ::fstat(fdOf(m_native), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

int File::resize(std::uint64_t bytes)
{
    if (!valid())
        return -EBADF;
    return ::ftruncate(fdOf(m_native), static_cast<off_t>(bytes)) == 0 ? 0 : -errno;
}

int File::punchHole(std::uint64_t offset, std::uint64_t length)
{
    if (!valid())
        return -EBADF;
    return ::fallocate(fdOf(m_native), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
               static_cast<off_t>(length))
            == 0
        ? 0
        : -errno;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> File::nextData(std::uint64_t offset)
{
    const auto total = size();
    if (!total || offset >= *total)
        return std::nullopt;
    const off_t data = ::lseek(fdOf(m_native), static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0)
        return std::nullopt; // nothing but a hole up to the end
    off_t hole = ::lseek(fdOf(m_native), data, SEEK_HOLE);
    if (hole < 0)
        hole = static_cast<off_t>(*total);
    return std::pair<std::uint64_t, std::uint64_t>(
        static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole));
}

int File::sync()
{
    if (!valid())
        return -EBADF;
    return ::fsync(fdOf(m_native)) == 0 ? 0 : -errno;
}

int File::makeExecutable()
{
    if (!valid())
        return -EBADF;
    return ::fchmod(fdOf(m_native), 0755) == 0 ? 0 : -errno;
}

int File::makePrivate()
{
    if (!valid())
        return -EBADF;
    struct stat info { };
    if (::fstat(fdOf(m_native), &info) != 0)
        return -errno;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return 0;
    return ::fchmod(fdOf(m_native), S_IRUSR | S_IWUSR) == 0 ? 0 : -errno;
}

int File::tryLock(FileLockKind kind)
{
    if (!valid())
        return -EBADF;
    const int operation = (kind == FileLockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if (::flock(fdOf(m_native), operation) == 0)
            return 0;
        if (errno != EINTR)
            return -errno;
    }
}

int File::lock(FileLockKind kind)
{
    if (!valid())
        return -EBADF;
    const int operation = kind == FileLockKind::Shared ? LOCK_SH : LOCK_EX;
    for (;;) {
        if (::flock(fdOf(m_native), operation) == 0)
            return 0;
        if (errno != EINTR)
            return -errno;
    }
}

void File::unlock()
{
    if (valid())
        ::flock(fdOf(m_native), LOCK_UN);
}

int File::close()
{
    if (!valid())
        return 0;
    const int fd = fdOf(std::exchange(m_native, kNone));
    return ::close(fd) == 0 ? 0 : -errno;
}

int syncFolder(const std::string& path)
{
    int error = 0;
    const File folder = File::open(path.empty() ? "." : path, FileOpen { .folder = true }, &error);
    if (!folder.valid())
        return -error;
    return ::fsync(fdOf(folder.native())) == 0 ? 0 : -errno;
}

int makePrivateFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : -errno;
}

std::string ownExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool isExecutableFile(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::uint64_t> allocatedBytes(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

} // namespace kxra::platform
