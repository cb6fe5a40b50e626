#pragma once

// The operation log ring, without any drive access: where the next record goes, how
// the header of page 7 changes, what a record holds. WriteOperationLog loads the pages,
// calls these functions and saves what they changed:
//
//   load page 7
//   switch (logFormat(HAP7(p7).formatByte()))
//     Uninitialised: initialiseLog(p7); save page 7      (then go on)
//     Disabled:      return 0 (nothing written, no message)
//   plan = planLogAppend(HAP7(p7).header())
//   load page plan.target.page; storeLogRecord(page, plan, makeLogRecord(...)); save it
//   load page 7; storeLogHeader(p7, plan); save page 7
//
// appendLogRecord() runs the same steps over five pages held in memory.
//
// Ring: 105 places, page 7 index 0 .. page 11 index 20. `newest` is the place written
// last; `oldest` is the place just before the oldest record: it stays at the start
// until the ring is full, then moves with `newest` (the record after it is the oldest).
// A header holding places outside the ring (page 12, index 30) or a count above 105 is
// read safely: a bad place is taken as the start of the ring, a count as 105.

#include "drive/hap_log.h"

#include <string_view>
#include <vector>

namespace kxra::drive {

inline constexpr std::size_t kLogCapacity = 105;
inline constexpr std::uint8_t kLogFirstPage = 7;
inline constexpr std::uint8_t kLogLastPage = 11;
inline constexpr std::size_t kLogPages = kLogLastPage - kLogFirstPage + 1;

// Log event codes written by this tool.
namespace log_event {
inline constexpr std::uint8_t CallerText = 1; // text record written with event 5
inline constexpr std::uint8_t PinCodeUnlock = 7;
inline constexpr std::uint8_t UserFormat = 8;
} // namespace log_event

enum class LogFormat {
    Uninitialised, // format byte 0: set the log up, then write
    InUse, // 1: write
    Disabled, // 2 or more: write nothing
};
LogFormat logFormat(std::uint8_t formatByte);

bool isValidLogPosition(LogPosition position);
// The place after `position`; index past 20 goes to the next page, past page 11 back to
// page 7. An invalid position is taken as page 7 index 0.
LogPosition nextLogPosition(LogPosition position);
LogPosition previousLogPosition(LogPosition position);

// Clears page 7 and sets the header up: format 1, newest and oldest at page 7 index 0.
void initialiseLog(ConfigPage& page7);

struct LogAppendPlan {
    LogPosition target; // where the new record goes (always inside the ring)
    LogHeader header; // the header after the append
};
// What appending one record does to a header of format 1.
LogAppendPlan planLogAppend(const LogHeader& current);

// A record: in use, the event, the time, and as text the caller's 16 bytes for event 1,
// otherwise the computer name (up to 15 characters, zero-filled).
LogRecord makeLogRecord(
    std::uint8_t eventCode, PageTime time, const LogText& callerText, std::string_view computerName);

// Writes the record into the page loaded for plan.target.page; false when the plan's
// place is not one of the page's records (nothing written).
[[nodiscard]] bool storeLogRecord(ConfigPage& targetPage, const LogAppendPlan& plan, const LogRecord& record);
// Writes the new newest place, oldest place, count and running count into page 7 as
// read again after the record was saved; the format byte is left as it is.
void storeLogHeader(ConfigPage& page7, const LogAppendPlan& plan);

// The five log pages in memory, page 7 first.
using LogPages = std::array<ConfigPage, kLogPages>;
ConfigPage& logPage(LogPages& pages, std::uint8_t pageNumber);

enum class LogAppendResult { Written, Disabled };
LogAppendResult appendLogRecord(LogPages& pages, std::uint8_t eventCode, PageTime time,
    const LogText& callerText, std::string_view computerName);

// The records the header says are kept, oldest first (at most 105).
std::vector<LogRecord> logRecordsOldestFirst(LogPages& pages);

} // namespace kxra::drive
