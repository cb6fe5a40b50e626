#include "support/fat_tools.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxra::test {

ToolRun runTool(const std::vector<std::string>& argv)
{
    ToolRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool extractPartition(const std::string& image, off_t byteOffset, const std::string& target)
{
    const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0;
    struct stat st { };
    ok = ok && ::fstat(in, &st) == 0 && ::ftruncate(out, st.st_size - byteOffset) == 0;
    std::vector<char> buffer(1 << 20);
    off_t pos = byteOffset;
    while (ok && pos < st.st_size) {
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0)
            break; // only holes remain
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        for (off_t at = data; ok && at < hole;) {
            const size_t want
                = static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
            const ssize_t n = ::pread(in, buffer.data(), want, at);
            ok = n > 0 && ::pwrite(out, buffer.data(), static_cast<size_t>(n), at - byteOffset) == n;
            at += n > 0 ? n : 0;
        }
        pos = hole;
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return ok;
}

} // namespace kxra::test
