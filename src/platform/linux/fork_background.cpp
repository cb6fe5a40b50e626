#include "platform/background.h"

#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// The split is a fork: the parent keeps the read end of a pipe and waits for one byte
// (the child is ready) or the pipe's end (the child ended before), then answers for it.

namespace kxra::platform {

namespace {
int g_readyPipe = -1; // the child's write end until it said it is ready
} // namespace

BackgroundSplit splitIntoBackground()
{
    BackgroundSplit split;
    int pipeEnds[2] = { -1, -1 };
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return split;
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return split;
    if (child == 0) {
        readEnd.reset();
        g_readyPipe = writeEnd.release();
        split.part = BackgroundSplit::Part::Background;
        return split;
    }
    writeEnd.reset();
    split.part = BackgroundSplit::Part::Foreground;
    split.background = child;
    char status = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.get(), &status, 1);
    } while (n < 0 && errno == EINTR);
    readEnd.reset();
    if (n == 1) {
        split.ready = true;
        return split;
    }
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) { }
    split.exitCode = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return split;
}

void backgroundReady()
{
    if (g_readyPipe < 0)
        return;
    const char ok = '0';
    [[maybe_unused]] const ssize_t n = ::write(g_readyPipe, &ok, 1);
    ::close(g_readyPipe);
    g_readyPipe = -1;
    ::setsid();
    const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (null.valid()) {
        ::dup2(null.get(), 0);
        ::dup2(null.get(), 1);
        ::dup2(null.get(), 2);
    }
}

} // namespace kxra::platform
