#include "platform/file_checks.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kxra::platform {

std::string notARegularFile(const std::string& path, bool followLink, std::uint64_t maxBytes)
{
    struct stat info { };
    const int looked = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            return "larger than " + std::to_string(maxBytes) + " bytes";
        return {};
    case S_IFIFO:
        return "a FIFO";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a regular file";
    }
}

} // namespace kxra::platform
