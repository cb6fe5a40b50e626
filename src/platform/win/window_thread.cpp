#include "platform/win/window_thread.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

namespace kxra::platform::win {

namespace {

constexpr wchar_t kWindowClass[] = L"KxraHiddenWindow";
constexpr UINT kStopMessage = WM_APP + 0x3F0;

} // namespace

LRESULT CALLBACK WindowThread::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* owner = reinterpret_cast<WindowThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case kStopMessage:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (owner->m_onEnding)
            owner->m_onEnding(window);
        ::PostQuitMessage(0);
        return 0;
    case WM_WINDOWPOSCHANGING: {
        // Never shown, whatever asks.
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        return 0;
    }
    default:
        break;
    }
    if (owner->m_handler)
        if (const auto result = owner->m_handler(window, message, wParam, lParam))
            return *result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

WindowThread::~WindowThread()
{
    if (m_thread.joinable()) {
        if (m_window != nullptr)
            ::PostMessageW(m_window, kStopMessage, 0, 0);
        m_thread.join();
    }
}

bool WindowThread::start(const std::wstring& title, Handler handler,
    const std::function<void(HWND)>& onCreated, const std::function<void(HWND)>& onEnding,
    std::string* failure)
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) {
        if (failure)
            *failure = "the window class cannot be registered: " + windowsErrorText(::GetLastError());
        return false;
    }
    m_handler = std::move(handler);
    m_onEnding = onEnding;
    const UniqueHandle created(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!created.valid()) {
        if (failure)
            *failure = windowsErrorText(::GetLastError());
        return false;
    }
    m_thread = std::thread([this, event = created.get(), title, onCreated] { run(event, title, onCreated); });
    ::WaitForSingleObject(created.get(), INFINITE);
    if (m_window == nullptr) {
        m_thread.join();
        if (failure)
            *failure = m_failure;
        return false;
    }
    return true;
}

void WindowThread::run(HANDLE created, const std::wstring& title, const std::function<void(HWND)>& onCreated)
{
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_POPUP, 0, 0, 0, 0,
        nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        m_failure = "no window: " + windowsErrorText(::GetLastError());
        ::SetEvent(created);
        return;
    }
    if (onCreated)
        onCreated(window);
    m_window = window;
    ::SetEvent(created);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace kxra::platform::win
