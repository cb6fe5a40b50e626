#include "platform/log.h"

#include "platform/win/win_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// On Windows the diagnostics go to the debugger's output (OutputDebugString), and with
// KXRA_LOG set also to standard error: KXRA_LOG=debug for every line, KXRA_LOG=warning for
// warnings only. Off otherwise; there is no log file.

namespace kxra::platform {

namespace {

class DebuggerSink : public LogSink {
public:
    DebuggerSink()
    {
        const char* level = std::getenv("KXRA_LOG");
        const std::string chosen = level ? level : "";
        m_toStandardError = !chosen.empty();
        m_debug = chosen == "debug";
        m_warning = m_debug || chosen == "warning";
    }
    bool enabled(LogLevel level) const override
    {
        const bool chosen = level == LogLevel::Debug ? m_debug : m_warning;
        return chosen || ::IsDebuggerPresent();
    }
    void write(LogLevel level, std::string_view line) override
    {
        const std::string text
            = std::string(level == LogLevel::Debug ? "kxra: " : "kxra: warning: ") + std::string(line) + "\n";
        ::OutputDebugStringW(win::widen(text).c_str());
        if (m_toStandardError && enabled(level)) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        }
    }

private:
    bool m_toStandardError = false;
    bool m_debug = false;
    bool m_warning = false;
};

} // namespace

LogSink& systemLogSink()
{
    static DebuggerSink sink;
    return sink;
}

} // namespace kxra::platform
