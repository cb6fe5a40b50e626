#include "platform/win/win_window_finder.h"

#include "platform/win/win_text.h"

#include <windows.h>

namespace kxra::platform::win {

namespace {

struct Search {
    const std::function<bool(const std::string&)>* matches = nullptr;
    HWND found = nullptr;
};

BOOL CALLBACK inspect(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t title[1025] = {}; // titles are read up to 1,024 characters
    const int length = ::GetWindowTextW(window, title, 1025);
    if (length <= 0)
        return TRUE;
    if ((*search->matches)(narrow(std::wstring_view(title, static_cast<std::size_t>(length))))) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::optional<unsigned long> WinWindowFinder::findFirst(
    const std::function<bool(const std::string&)>& matches)
{
    Search search { &matches, nullptr };
    ::EnumWindows(inspect, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr)
        return std::nullopt;
    // A window handle is a 32-bit value on every Windows, so it fits the id.
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(search.found));
}

std::optional<unsigned long> WinWindowFinder::findContaining(const std::string& fragment)
{
    return findFirst([&](const std::string& title) { return title.find(fragment) != std::string::npos; });
}

std::optional<unsigned long> WinWindowFinder::findTitled(const std::string& title)
{
    return findFirst([&](const std::string& candidate) { return candidate == title; });
}

bool WinWindowFinder::requestClose(unsigned long window)
{
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    return ::IsWindow(handle) && ::PostMessageW(handle, WM_CLOSE, 0, 0);
}

} // namespace kxra::platform::win
