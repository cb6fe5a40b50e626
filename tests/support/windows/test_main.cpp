#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

namespace {

// A crash says what and where, then ends the program with the exception's code, which ctest
// sees as a failure: no error box that nobody closes, and no debugger (under Wine the
// debugger's end of the process may leave exit code 0).
LONG WINAPI reportCrash(EXCEPTION_POINTERS* crash)
{
    std::fflush(stdout);
    std::fprintf(stderr, "test program: unhandled exception 0x%08lx at %p\n",
        static_cast<unsigned long>(crash->ExceptionRecord->ExceptionCode),
        crash->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
