#include "platform/log.h"

#include <atomic>

namespace kxra::platform {

namespace {
std::atomic<LogSink*> g_installed { nullptr };
} // namespace

LogSink& logSink()
{
    LogSink* sink = g_installed.load(std::memory_order_acquire);
    return sink ? *sink : systemLogSink();
}

LogSink* setLogSink(LogSink* sink)
{
    return g_installed.exchange(sink, std::memory_order_acq_rel);
}

LogLine::~LogLine()
{
    logSink().write(m_level, m_text.str());
}

} // namespace kxra::platform
