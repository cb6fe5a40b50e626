#include "drive/operation_log_ring.h"

#include <algorithm>

namespace kxra::drive {

namespace {
constexpr LogPosition kStart { kLogFirstPage, 0 };
constexpr std::uint8_t kLastIndex = kLogRecordsPerPage - 1;

LogPosition validOrStart(LogPosition position)
{
    return isValidLogPosition(position) ? position : kStart;
}
} // namespace

LogFormat logFormat(std::uint8_t formatByte)
{
    switch (formatByte) {
    case 0:
        return LogFormat::Uninitialised;
    case 1:
        return LogFormat::InUse;
    default:
        return LogFormat::Disabled;
    }
}

bool isValidLogPosition(LogPosition position)
{
    return position.page >= kLogFirstPage && position.page <= kLogLastPage && position.index <= kLastIndex;
}

LogPosition nextLogPosition(LogPosition position)
{
    position = validOrStart(position);
    if (position.index < kLastIndex) {
        return { position.page, static_cast<std::uint8_t>(position.index + 1) };
    }
    if (position.page < kLogLastPage) {
        return { static_cast<std::uint8_t>(position.page + 1), 0 };
    }
    return kStart;
}

LogPosition previousLogPosition(LogPosition position)
{
    position = validOrStart(position);
    if (position.index > 0) {
        return { position.page, static_cast<std::uint8_t>(position.index - 1) };
    }
    if (position.page > kLogFirstPage) {
        return { static_cast<std::uint8_t>(position.page - 1), kLastIndex };
    }
    return { kLogLastPage, kLastIndex };
}

void initialiseLog(ConfigPage& page7)
{
    page7.fill(0);
    HAP7 view(page7);
    LogHeader header;
    header.format = 1;
    header.newest = kStart;
    header.oldest = kStart;
    view.setHeader(header);
}

LogAppendPlan planLogAppend(const LogHeader& current)
{
    LogAppendPlan plan;
    plan.header = current;
    plan.header.oldest = validOrStart(current.oldest);
    plan.header.count = static_cast<std::uint8_t>(std::min<std::size_t>(current.count, kLogCapacity));

    plan.target = nextLogPosition(current.newest);
    plan.header.newest = plan.target;
    if (plan.header.count < kLogCapacity) {
        ++plan.header.count;
        if (plan.header.written != 0xFFFF) {
            ++plan.header.written;
        }
    }
    if (plan.header.count == kLogCapacity) {
        plan.header.oldest = plan.target;
    }
    return plan;
}

LogRecord makeLogRecord(
    std::uint8_t eventCode, PageTime time, const LogText& callerText, std::string_view computerName)
{
    LogRecord record;
    record.inUse = 1;
    record.eventCode = eventCode;
    record.time = time;
    if (eventCode == log_event::CallerText) {
        record.text = callerText;
    } else {
        computerName = computerName.substr(0, computerName.find('\0'));
        const std::size_t length = std::min(computerName.size(), kLogTextSize - 1);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(computerName.data()), length, record.text.begin());
    }
    return record;
}

bool storeLogRecord(ConfigPage& targetPage, const LogAppendPlan& plan, const LogRecord& record)
{
    return OperationLogPage(targetPage).setRecord(plan.target.index, record);
}

void storeLogHeader(ConfigPage& page7, const LogAppendPlan& plan)
{
    HAP7 view(page7);
    view.setNewest(plan.header.newest);
    view.setOldest(plan.header.oldest);
    view.setRecordCount(plan.header.count);
    view.setWrittenCount(plan.header.written);
}

ConfigPage& logPage(LogPages& pages, std::uint8_t pageNumber)
{
    if (pageNumber < kLogFirstPage || pageNumber > kLogLastPage) {
        return pages[0];
    }
    return pages[pageNumber - kLogFirstPage];
}

LogAppendResult appendLogRecord(LogPages& pages, std::uint8_t eventCode, PageTime time,
    const LogText& callerText, std::string_view computerName)
{
    ConfigPage& page7 = logPage(pages, kLogFirstPage);
    switch (logFormat(HAP7(page7).formatByte())) {
    case LogFormat::Uninitialised:
        initialiseLog(page7);
        break;
    case LogFormat::Disabled:
        return LogAppendResult::Disabled;
    case LogFormat::InUse:
        break;
    }
    const LogAppendPlan plan = planLogAppend(HAP7(page7).header());
    // The plan's place is a record of its page (planLogAppend takes only valid places).
    static_cast<void>(storeLogRecord(
        logPage(pages, plan.target.page), plan, makeLogRecord(eventCode, time, callerText, computerName)));
    storeLogHeader(page7, plan);
    return LogAppendResult::Written;
}

std::vector<LogRecord> logRecordsOldestFirst(LogPages& pages)
{
    const LogHeader header = HAP7(logPage(pages, kLogFirstPage)).header();
    if (logFormat(header.format) == LogFormat::Uninitialised) {
        return {};
    }
    const std::size_t count = std::min<std::size_t>(header.count, kLogCapacity);
    std::vector<LogRecord> records(count);
    LogPosition at = validOrStart(header.newest);
    for (std::size_t i = count; i-- > 0;) {
        records[i] = OperationLogPage(logPage(pages, at.page)).record(at.index);
        at = previousLogPosition(at);
    }
    return records;
}

} // namespace kxra::drive
