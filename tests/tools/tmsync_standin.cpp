// A stand-in for the antivirus program in tests: built as TmSync.exe, it ignores the
// first N close requests (SIGTERM), or all of them with "never", and says when it is
// ready by creating the file given as its first argument.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_requests = 0;
void onTerm(int)
{
    g_requests = g_requests + 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const bool never = std::strcmp(argv[2], "never") == 0;
    const int ignored = never ? 0 : std::atoi(argv[2]);
    struct sigaction action { };
    action.sa_handler = onTerm;
    sigaction(SIGTERM, &action, nullptr);
    if (std::FILE* ready = std::fopen(argv[1], "w"))
        std::fclose(ready);
    for (;;) {
        pause();
        if (!never && g_requests > ignored)
            return 0;
    }
}
