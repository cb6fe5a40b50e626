#pragma once

// HAP7 .. HAP11: the operation log the drive keeps for its administrator. Each page
// holds 21 records of 24 bytes (bytes 0..503); page 7 bytes 504..511 hold the header
// of the ring. The ring logic is in operation_log_ring.h.

#include "drive/hap_fields.h"

namespace kxra::drive {

inline constexpr std::size_t kLogRecordSize = 24;
inline constexpr std::size_t kLogRecordsPerPage = 21;
inline constexpr std::size_t kLogTextSize = 16;
using LogText = std::array<std::uint8_t, kLogTextSize>;

struct LogRecord {
    std::uint8_t inUse = 0; // 1 = record in use
    std::uint8_t eventCode = 0;
    PageTime time = 0;
    LogText text {}; // the computer name, or the caller's 16 bytes for event 1
    bool operator==(const LogRecord&) const = default;
};

// A place in the ring: page 7..11, index 0..20 (as stored; may be out of range).
struct LogPosition {
    std::uint8_t page = 0;
    std::uint8_t index = 0;
    bool operator==(const LogPosition&) const = default;
};

// Page 7 bytes 504..511, as stored.
struct LogHeader {
    std::uint8_t format = 0; // 0 uninitialised, 1 in use, 2 or more: write nothing
    LogPosition newest; // the record written last
    LogPosition oldest; // the place just before the oldest record
    std::uint8_t count = 0; // records in the ring (up to 105)
    std::uint16_t written = 0; // running count of records written
    bool operator==(const LogHeader&) const = default;
};

// Any of the five log pages.
class OperationLogPage : public PageView {
public:
    using PageView::PageView;
    // An index out of 0..20 reads as an empty record and is not written.
    LogRecord record(std::size_t index) const;
    [[nodiscard]] bool setRecord(std::size_t index, const LogRecord& record);
};

class HAP7 : public OperationLogPage {
public:
    using OperationLogPage::OperationLogPage;
    std::uint8_t formatByte() const { return fields::readByte(p(), 504); }
    void setFormatByte(std::uint8_t v) { fields::writeByte(p(), 504, v); }
    LogPosition newest() const { return { fields::readByte(p(), 505), fields::readByte(p(), 506) }; }
    void setNewest(LogPosition v)
    {
        fields::writeByte(p(), 505, v.page);
        fields::writeByte(p(), 506, v.index);
    }
    LogPosition oldest() const { return { fields::readByte(p(), 507), fields::readByte(p(), 508) }; }
    void setOldest(LogPosition v)
    {
        fields::writeByte(p(), 507, v.page);
        fields::writeByte(p(), 508, v.index);
    }
    std::uint8_t recordCount() const { return fields::readByte(p(), 509); }
    void setRecordCount(std::uint8_t v) { fields::writeByte(p(), 509, v); }
    std::uint16_t writtenCount() const { return fields::readU16(p(), 510); }
    void setWrittenCount(std::uint16_t v) { fields::writeU16(p(), 510, v); }

    LogHeader header() const { return { formatByte(), newest(), oldest(), recordCount(), writtenCount() }; }
    void setHeader(const LogHeader& h);
};

class HAP8 : public OperationLogPage {
public:
    using OperationLogPage::OperationLogPage;
};
class HAP9 : public OperationLogPage {
public:
    using OperationLogPage::OperationLogPage;
};
class HAP10 : public OperationLogPage {
public:
    using OperationLogPage::OperationLogPage;
};
class HAP11 : public OperationLogPage {
public:
    using OperationLogPage::OperationLogPage;
};

} // namespace kxra::drive
