#pragma once

// A top-level window of one process by its title, waiting a little for it to come:
// tests that run side by side each have their own monitor window of the same title.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace kxra::test {

inline HWND windowOfProcess(DWORD processId, const std::wstring& title, int waitMs = 5000)
{
    struct Search {
        DWORD processId;
        const std::wstring* title;
        HWND found = nullptr;
    };
    for (int waited = 0; waited <= waitMs; waited += 20) {
        Search search { processId, &title };
        ::EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                wchar_t text[256] = {};
                ::GetWindowTextW(window, text, 256);
                if (owner == s->processId && *s->title == text) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr)
            return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

} // namespace kxra::test
