#include "platform/terminal.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <atomic>
#include <deque>

namespace kxra::platform {

namespace {

// While the echo is off, Ctrl+C, Ctrl+Break or a closed console window first put the
// console's input mode back: nobody is left typing blind.
std::atomic<HANDLE> g_restoreInput { nullptr };
std::atomic<DWORD> g_restoreMode { 0 };

BOOL WINAPI restoreEchoOnEnd(DWORD)
{
    if (const HANDLE input = g_restoreInput.load())
        ::SetConsoleMode(input, g_restoreMode.load());
    return FALSE; // the next handler (or the system's default) ends the process
}

void guardEchoOff(HANDLE input, DWORD mode)
{
    g_restoreMode.store(mode);
    g_restoreInput.store(input);
    ::SetConsoleCtrlHandler(restoreEchoOnEnd, TRUE);
}

void unguardEchoOff()
{
    ::SetConsoleCtrlHandler(restoreEchoOnEnd, FALSE);
    g_restoreInput.store(nullptr);
}

// The console of the process: its input buffer and its screen, written and read as
// UTF-16 whatever the code page, so that Japanese prompts and passwords come through.
class ConsoleTerminal : public Terminal {
public:
    ConsoleTerminal(win::UniqueHandle input, win::UniqueHandle output)
        : m_input(std::move(input))
        , m_output(std::move(output))
    {
        m_haveSaved = ::GetConsoleMode(m_input.get(), &m_saved) != 0;
    }
    ~ConsoleTerminal() override
    {
        if (m_echoOff && m_haveSaved) {
            ::SetConsoleMode(m_input.get(), m_saved);
            unguardEchoOff();
        }
    }
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    void write(const std::string& text) override
    {
        const std::wstring wide = win::widen(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            if (!::WriteConsoleW(m_output.get(), wide.data() + done, static_cast<DWORD>(wide.size() - done),
                    &written, nullptr)
                || written == 0)
                return;
            done += written;
        }
    }

    int readChar() override
    {
        while (m_pending.empty()) {
            wchar_t unit[2] = {};
            DWORD got = 0;
            if (!::ReadConsoleW(m_input.get(), unit, 1, &got, nullptr) || got == 0)
                return -1;
            if (unit[0] == L'\r')
                continue; // Enter gives "\r\n": the line ends at the "\n"
            if (unit[0] == 0x1A)
                return -1; // Ctrl+Z: the end of the input
            std::wstring character(1, unit[0]);
            if (unit[0] >= 0xD800 && unit[0] < 0xDC00) {
                // The second half of a character beyond the basic plane.
                if (::ReadConsoleW(m_input.get(), unit + 1, 1, &got, nullptr) && got == 1)
                    character.push_back(unit[1]);
            }
            for (const char byte : win::narrow(character))
                m_pending.push_back(static_cast<unsigned char>(byte));
        }
        const int c = m_pending.front();
        m_pending.pop_front();
        return c;
    }

    bool setEcho(bool on) override
    {
        if (!m_haveSaved)
            return false;
        if (on) {
            if (m_echoOff) {
                ::SetConsoleMode(m_input.get(), m_saved);
                unguardEchoOff();
            }
            m_echoOff = false;
            return true;
        }
        if (m_echoOff)
            return true;
        const DWORD quiet = (m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT;
        guardEchoOff(m_input.get(), m_saved);
        if (!::SetConsoleMode(m_input.get(), quiet)) {
            unguardEchoOff();
            return false;
        }
        // Believe only what the console reports.
        DWORD now = 0;
        if (!::GetConsoleMode(m_input.get(), &now) || (now & ENABLE_ECHO_INPUT) != 0) {
            ::SetConsoleMode(m_input.get(), m_saved);
            unguardEchoOff();
            return false;
        }
        m_echoOff = true;
        return true;
    }

private:
    win::UniqueHandle m_input;
    win::UniqueHandle m_output;
    DWORD m_saved = 0;
    bool m_haveSaved = false;
    bool m_echoOff = false;
    std::deque<unsigned char> m_pending; // UTF-8 bytes of a character read, not yet taken
};

HANDLE openConsole(const wchar_t* name)
{
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
}

} // namespace

std::unique_ptr<Terminal> openControllingTerminal()
{
    win::UniqueHandle input(openConsole(L"CONIN$"));
    win::UniqueHandle output(openConsole(L"CONOUT$"));
    DWORD mode = 0;
    if (!input.valid() || !output.valid() || !::GetConsoleMode(input.get(), &mode))
        return nullptr;
    return std::make_unique<ConsoleTerminal>(std::move(input), std::move(output));
}

bool standardInputIsTerminal()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_CHAR
        && ::GetConsoleMode(input, &mode) != 0;
}

} // namespace kxra::platform
