// A stand-in program for the Windows platform tests: what a started program sees and
// does, in one small executable.
//   kxra-test-helper args ...         prints each argument it received, one per line
//   kxra-test-helper exit N           ends with exit code N
//   kxra-test-helper print TEXT       writes TEXT to standard output and errors, ends with 0
//   kxra-test-helper sleep MS         waits, then ends with 0
//   kxra-test-helper window TITLE N   a hidden window TITLE; ends with N when it is asked to close
//   kxra-test-helper hold NAME [window]  holds the named mutex NAME (with a window, which a
//                                      close request ends with 7), prints "ready", waits

#include "platform/win/command_arguments.h"
#include "platform/win/kernel_named_mutexes.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int g_closeCode = 0;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        std::fflush(stdout);
        ::ExitProcess(static_cast<UINT>(g_closeCode));
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void makeWindow(const std::string& title, int closeCode)
{
    g_closeCode = closeCode;
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KxraTestHelper";
    ::RegisterClassW(&windowClass);
    ::CreateWindowW(L"KxraTestHelper", kxra::platform::win::widen(title).c_str(), WS_POPUP, 0, 0, 0, 0,
        nullptr, nullptr, windowClass.hInstance, nullptr);
}

int pump()
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    return 0;
}

} // namespace

int main()
{
    // Lines end in "\n" alone, as the tests compare them.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    const auto args = kxra::platform::win::commandLineArguments();
    if (args.empty())
        return 2;
    const std::string& mode = args[0];
    if (mode == "args") {
        for (std::size_t i = 1; i < args.size(); ++i)
            std::printf("%s\n", args[i].c_str());
        return 0;
    }
    if (mode == "exit" && args.size() == 2)
        return std::atoi(args[1].c_str());
    if (mode == "print" && args.size() == 2) {
        std::fputs(args[1].c_str(), stdout);
        std::fputs(args[1].c_str(), stderr);
        return 0;
    }
    if (mode == "sleep" && args.size() == 2) {
        ::Sleep(static_cast<DWORD>(std::atoi(args[1].c_str())));
        return 0;
    }
    if (mode == "window" && args.size() == 3) {
        makeWindow(args[1], std::atoi(args[2].c_str()));
        return pump();
    }
    if (mode == "hold" && args.size() >= 2) {
        kxra::platform::win::KernelNamedMutexes mutexes;
        const auto hold = mutexes.tryCreate(args[1]);
        if (!hold)
            return 3;
        if (args.size() == 3)
            makeWindow("kxra test holder", 7);
        std::printf("ready\n");
        std::fflush(stdout);
        if (args.size() == 3)
            return pump();
        ::Sleep(60000);
        return 0;
    }
    return 2;
}
