#pragma once

// Diagnostics of the whole tool: short lines for a developer, off unless switched on.
// There is no log file, and no secret is ever written to it. Where the lines go is the
// platform's: on Linux Qt's logging category "kxra" (switched on with
// QT_LOGGING_RULES="kxra.debug=true"), on Windows the debugger's output.
//
//     KXRA_LOG() << "safe removal refused" << rc;   // items separated by one space
//
// The items are only evaluated while the level is switched on.

#include <sstream>
#include <string>
#include <string_view>

namespace kxra::platform {

enum class LogLevel { Debug, Warning };

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool enabled(LogLevel level) const = 0;
    // One line without its end-of-line.
    virtual void write(LogLevel level, std::string_view line) = 0;
};

// The operating system's own sink (defined by each platform implementation).
LogSink& systemLogSink();
// The sink lines go to: the one installed, else the system's.
LogSink& logSink();
// Installs a sink for the whole process (nullptr: the system's again); the previous one.
LogSink* setLogSink(LogSink* sink);

// One line, handed to the sink when it goes out of scope.
class LogLine {
public:
    explicit LogLine(LogLevel level)
        : m_level(level)
    {
    }
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    template <typename T> LogLine& operator<<(const T& item)
    {
        if (m_items++ > 0)
            m_text << ' ';
        m_text << item;
        return *this;
    }
    // Text items are written as they are (a null pointer as "(null)").
    LogLine& operator<<(const char* text) { return *this << std::string_view(text ? text : "(null)"); }
    LogLine& operator<<(bool value) { return *this << std::string_view(value ? "true" : "false"); }

private:
    LogLevel m_level;
    int m_items = 0;
    std::ostringstream m_text;
};

} // namespace kxra::platform

// The for-statement keeps the items unevaluated while the level is off, and makes the
// macro one statement that an else cannot attach to.
#define KXRA_LOG_AT(level)                                                                                   \
    for (bool kxraLogOn = ::kxra::platform::logSink().enabled(level); kxraLogOn; kxraLogOn = false)          \
    ::kxra::platform::LogLine(level)
#define KXRA_LOG() KXRA_LOG_AT(::kxra::platform::LogLevel::Debug)
#define KXRA_WARN() KXRA_LOG_AT(::kxra::platform::LogLevel::Warning)
