#include "app/program_copy.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kxra::app {

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

CopyOutcome fail(int* error, int code)
{
    if (error)
        *error = code;
    return CopyOutcome::Failed;
}

} // namespace

CopyOutcome copyProgram(const std::string& sourcePath, const std::string& target, int* error)
{
    // A running program cannot be opened for writing; opening it without O_TRUNC
    // changes nothing when it is not running.
    if (!platform::UniqueFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW)).valid()
        && errno == ETXTBSY)
        return CopyOutcome::InUse;

    const platform::UniqueFd source(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid())
        return fail(error, errno);
    const int in = source.get();
    std::string temporary = target + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    platform::UniqueFd copy(::mkostemp(name.data(), O_CLOEXEC));
    if (!copy.valid())
        return fail(error, errno);
    const int out = copy.get();
    temporary.assign(name.data());

    int code = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            code = errno;
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            code = errno; // ENOSPC on a full disk
            break;
        }
    }
    if (code == 0 && ::fchmod(out, 0755) != 0)
        code = errno;
    if (code == 0 && ::fsync(out) != 0)
        code = errno;
    if (!copy.close() && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        return fail(error, code);
    }
    return CopyOutcome::Copied;
}

std::string ownExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace kxra::app
