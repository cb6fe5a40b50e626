#include "flows/autorun/autorun_guard.h"

#include "platform/log.h"
#include "platform/unique_fd.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::flows {

namespace {

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWithIgnoringCase(std::span<const std::uint8_t> data, std::size_t at, const char* word)
{
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= data.size())
            return false;
        unsigned char c = data[at + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// The root's entry whose name is AUTORUN.INF in any case; nothing when there is none.
std::optional<std::string> findAutorunEntry(const std::string& root)
{
    DIR* dir = ::opendir(root.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, "AUTORUN.INF") == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Opens the entry for reading as a regular file without following links or blocking
// on a pipe; none when it cannot be read (the placeholder of a notice is locked).
platform::UniqueFd openForScan(const std::string& path)
{
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return fd;
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        fd.reset();
    return fd;
}

std::size_t readUpTo(int fd, std::uint8_t* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

int CountOffendingAutorunLines(std::span<const std::uint8_t> data)
{
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < data.size() && isBlank(data[at]))
            ++at;
        if (at >= data.size())
            break;
        if (!startsWithIgnoringCase(data, at, "[AUTORUN]") && !startsWithIgnoringCase(data, at, "ICON")
            && !startsWithIgnoringCase(data, at, "LABEL"))
            ++count;
        while (at < data.size() && data[at] != '\r')
            ++at;
    }
    return count;
}

int CheckAutorunInf(const std::string& root, AutorunNotice& notice, platform::FileAttributes& attributes)
{
    const auto name = findAutorunEntry(root);
    if (!name)
        return 0;
    const std::string path = root + "/" + *name;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return 0;

    // 240 bytes and a terminating zero, as the notice shows them.
    std::array<std::uint8_t, kAutorunScanBytes + 1> buffer {};
    std::size_t got = 0;
    {
        const platform::UniqueFd fd = openForScan(path);
        if (!fd.valid())
            return -1;
        got = readUpTo(fd.get(), buffer.data(), kAutorunScanBytes);
    }

    const int offending = CountOffendingAutorunLines(std::span<const std::uint8_t>(buffer.data(), got));
    if (offending == 0)
        return 0;

    KXRA_LOG() << "AUTORUN.INF with" << offending << "offending lines removed from" << root.c_str();
    if (::unlink(path.c_str()) != 0)
        KXRA_WARN() << "AUTORUN.INF cannot be removed" << errno;
    // The placeholder keeps the name taken, hidden, locked against every reader, while
    // the person reads the notice.
    platform::UniqueFd placeholder(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (placeholder.valid()) {
        ::flock(placeholder.get(), LOCK_EX | LOCK_NB);
        attributes.setHidden(placeholder.get(), path);
    } else {
        KXRA_WARN() << "the AUTORUN.INF placeholder cannot be created" << errno;
    }

    const char* text = reinterpret_cast<const char*>(buffer.data());
    notice.show(std::string(text)); // up to the first zero, like the dialog's text

    if (placeholder.valid()) {
        placeholder.reset();
        if (::unlink(path.c_str()) != 0)
            KXRA_WARN() << "the AUTORUN.INF placeholder cannot be removed" << errno;
    }
    return offending;
}

} // namespace kxra::flows
