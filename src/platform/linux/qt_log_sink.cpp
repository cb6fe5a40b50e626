#include "platform/log.h"

#include <QLoggingCategory>
#include <QString>

// On Linux the diagnostics are Qt's logging category "kxra", off unless a logging rule
// (QT_LOGGING_RULES="kxra.debug=true") turns it on; Qt's message handler prints them.

namespace kxra::platform {

namespace {

// Warnings and below are off unless a logging rule turns them on.
Q_LOGGING_CATEGORY(lcKxra, "kxra", QtCriticalMsg)

class QtCategorySink : public LogSink {
public:
    bool enabled(LogLevel level) const override
    {
        return level == LogLevel::Debug ? lcKxra().isDebugEnabled() : lcKxra().isWarningEnabled();
    }
    void write(LogLevel level, std::string_view line) override
    {
        const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        if (level == LogLevel::Debug)
            qCDebug(lcKxra).noquote() << text;
        else
            qCWarning(lcKxra).noquote() << text;
    }
};

} // namespace

LogSink& systemLogSink()
{
    static QtCategorySink sink;
    return sink;
}

} // namespace kxra::platform
