#include "drive/hap_log.h"

namespace kxra::drive {

namespace {
// Record layout: 0 in use, 1 event code, 2..5 time, 6..7 zero, 8..23 text.
constexpr std::size_t kInUse = 0;
constexpr std::size_t kEvent = 1;
constexpr std::size_t kTime = 2;
constexpr std::size_t kText = 8;
} // namespace

LogRecord OperationLogPage::record(std::size_t index) const
{
    if (index >= kLogRecordsPerPage) {
        return {};
    }
    const std::size_t base = index * kLogRecordSize;
    LogRecord r;
    r.inUse = fields::readByte(p(), base + kInUse);
    r.eventCode = fields::readByte(p(), base + kEvent);
    r.time = fields::readU32(p(), base + kTime);
    r.text = fields::readBlock<kLogTextSize>(p(), base + kText);
    return r;
}

bool OperationLogPage::setRecord(std::size_t index, const LogRecord& r)
{
    if (index >= kLogRecordsPerPage) {
        return false;
    }
    const std::size_t base = index * kLogRecordSize;
    fields::clear(p(), { base, kLogRecordSize });
    fields::writeByte(p(), base + kInUse, r.inUse);
    fields::writeByte(p(), base + kEvent, r.eventCode);
    fields::writeU32(p(), base + kTime, r.time);
    fields::writeBlock(p(), base + kText, r.text);
    return true;
}

void HAP7::setHeader(const LogHeader& h)
{
    setFormatByte(h.format);
    setNewest(h.newest);
    setOldest(h.oldest);
    setRecordCount(h.count);
    setWrittenCount(h.written);
}

} // namespace kxra::drive
