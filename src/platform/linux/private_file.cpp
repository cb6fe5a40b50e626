#include "platform/private_file.h"

#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::platform {

namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

PrivateFileResult writePrivateFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path target(path);
    std::random_device random;
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 8 && !fd.valid(); ++attempt) {
        temporary
            = (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random())))
                  .string();
        fd.reset(::open(
            temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
        if (!fd.valid() && errno != EEXIST)
            break;
    }
    if (!fd.valid())
        return PrivateFileResult::OpenFailed;
    // The mode asked for at creation is narrowed by the umask, never widened: 0600 at most.
    bool ok
        = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return PrivateFileResult::WriteFailed;
    }
    // The rename reaches the disk with the folder.
    const std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
    const UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.valid())
        ::fsync(dirFd.get());
    return PrivateFileResult::Written;
}

} // namespace kxra::platform
