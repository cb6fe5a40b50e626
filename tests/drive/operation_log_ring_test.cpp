#include "drive/operation_log_ring.h"

#include <gtest/gtest.h>

using namespace kxra::drive;

namespace {

LogPages freshPages()
{
    LogPages pages {};
    return pages;
}

// Appends records 1..n; record k has time k and event 2 + k % 5.
void appendRecords(LogPages& pages, int from, int to)
{
    for (int k = from; k <= to; ++k) {
        ASSERT_EQ(appendLogRecord(pages, static_cast<std::uint8_t>(2 + k % 5), static_cast<PageTime>(k),
                      LogText {}, "HOST"),
            LogAppendResult::Written);
    }
}

std::vector<PageTime> keptTimes(LogPages& pages)
{
    std::vector<PageTime> times;
    for (const LogRecord& r : logRecordsOldestFirst(pages)) {
        times.push_back(r.time);
    }
    return times;
}

std::vector<PageTime> range(PageTime from, PageTime to)
{
    std::vector<PageTime> out;
    for (PageTime t = from; t <= to; ++t) {
        out.push_back(t);
    }
    return out;
}

LogHeader header(LogPages& pages)
{
    return HAP7(logPage(pages, 7)).header();
}

} // namespace

TEST(OperationLogRing, FirstRecordInitialisesTheLog)
{
    LogPages pages = freshPages();
    pages[0].fill(0xEE);
    HAP7(pages[0]).setFormatByte(0); // uninitialised
    appendRecords(pages, 1, 1);
    // Initialising clears page 7; the first record follows the start place.
    EXPECT_EQ(header(pages), (LogHeader { 1, { 7, 1 }, { 7, 0 }, 1, 1 }));
    EXPECT_EQ(OperationLogPage(pages[0]).record(0), LogRecord {});
    EXPECT_EQ(OperationLogPage(pages[0]).record(1).time, 1u);
    EXPECT_EQ(keptTimes(pages), range(1, 1));
}

TEST(OperationLogRing, KeepsTheNewest105Records)
{
    LogPages pages = freshPages();
    appendRecords(pages, 1, 104);
    EXPECT_EQ(header(pages), (LogHeader { 1, { 11, 20 }, { 7, 0 }, 104, 104 }));

    // The 105th fills the ring at the start place; oldest moves along with newest.
    appendRecords(pages, 105, 105);
    EXPECT_EQ(header(pages), (LogHeader { 1, { 7, 0 }, { 7, 0 }, 105, 105 }));
    EXPECT_EQ(keptTimes(pages), range(1, 105));

    // The 106th overwrites the oldest (record 1 at page 7 index 1); the count and the
    // running count stop.
    appendRecords(pages, 106, 106);
    EXPECT_EQ(header(pages), (LogHeader { 1, { 7, 1 }, { 7, 1 }, 105, 105 }));
    EXPECT_EQ(OperationLogPage(pages[0]).record(1).time, 106u);
    EXPECT_EQ(keptTimes(pages), range(2, 106));

    appendRecords(pages, 107, 300);
    EXPECT_EQ(keptTimes(pages), range(196, 300));
    const LogHeader h = header(pages);
    EXPECT_EQ(h.newest, h.oldest);
    EXPECT_EQ(h.count, 105);
}

TEST(OperationLogRing, PlacesStepThroughFivePages)
{
    struct Case {
        LogPosition from;
        LogPosition next;
    };
    const Case cases[] = {
        { { 7, 0 }, { 7, 1 } },
        { { 7, 20 }, { 8, 0 } },
        { { 10, 20 }, { 11, 0 } },
        { { 11, 20 }, { 7, 0 } },
        // Places outside the ring are taken as the start.
        { { 12, 5 }, { 7, 1 } },
        { { 7, 30 }, { 7, 1 } },
        { { 3, 0 }, { 7, 1 } },
        { { 255, 255 }, { 7, 1 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextLogPosition(c.from), c.next) << int(c.from.page) << "/" << int(c.from.index);
        EXPECT_TRUE(isValidLogPosition(nextLogPosition(c.from)));
    }
    EXPECT_EQ(previousLogPosition({ 7, 0 }), (LogPosition { 11, 20 }));
    EXPECT_EQ(previousLogPosition({ 9, 0 }), (LogPosition { 8, 20 }));
}

TEST(OperationLogRing, DamagedHeadersAreReadSafely)
{
    struct Case {
        const char* name;
        LogHeader stored;
        LogPosition target;
        LogHeader after;
    };
    const Case cases[] = {
        { "newest on page 12", { 1, { 12, 5 }, { 7, 0 }, 10, 10 }, { 7, 1 },
            { 1, { 7, 1 }, { 7, 0 }, 11, 11 } },
        { "newest index 30", { 1, { 9, 30 }, { 7, 0 }, 10, 10 }, { 7, 1 },
            { 1, { 7, 1 }, { 7, 0 }, 11, 11 } },
        { "count 200 counts as full", { 1, { 8, 4 }, { 8, 4 }, 200, 500 }, { 8, 5 },
            { 1, { 8, 5 }, { 8, 5 }, 105, 500 } },
        { "oldest on page 12", { 1, { 8, 4 }, { 12, 0 }, 30, 30 }, { 8, 5 },
            { 1, { 8, 5 }, { 7, 0 }, 31, 31 } },
        { "running count saturates", { 1, { 7, 3 }, { 7, 0 }, 3, 0xFFFF }, { 7, 4 },
            { 1, { 7, 4 }, { 7, 0 }, 4, 0xFFFF } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogAppendPlan plan = planLogAppend(c.stored);
        EXPECT_EQ(plan.target, c.target);
        EXPECT_EQ(plan.header, c.after);

        LogPages pages = freshPages();
        HAP7(pages[0]).setHeader(c.stored);
        ASSERT_EQ(appendLogRecord(pages, 4, 77, LogText {}, "PC"), LogAppendResult::Written);
        EXPECT_EQ(header(pages), c.after);
        EXPECT_EQ(OperationLogPage(logPage(pages, c.target.page)).record(c.target.index).time, 77u);
        EXPECT_LE(logRecordsOldestFirst(pages).size(), kLogCapacity);
    }
}

TEST(OperationLogRing, FormatByteTwoOrMoreWritesNothing)
{
    for (std::uint8_t format : { 2, 3, 255 }) {
        LogPages pages = freshPages();
        HAP7(pages[0]).setHeader({ format, { 7, 4 }, { 7, 0 }, 4, 4 });
        const LogPages before = pages;
        EXPECT_EQ(appendLogRecord(pages, 2, 1, LogText {}, "PC"), LogAppendResult::Disabled);
        EXPECT_EQ(pages, before);
    }
    EXPECT_EQ(logFormat(0), LogFormat::Uninitialised);
    EXPECT_EQ(logFormat(1), LogFormat::InUse);
}

TEST(OperationLogRing, RecordTextIsTheComputerNameOrTheCallersBytes)
{
    LogText caller {};
    for (std::size_t i = 0; i < caller.size(); ++i) {
        caller[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    const LogRecord textRecord = makeLogRecord(log_event::CallerText, 9, caller, "IGNORED");
    EXPECT_EQ(textRecord.text, caller);

    const LogRecord named = makeLogRecord(5, 0x01020304, caller, "A-VERY-LONG-COMPUTER-NAME");
    EXPECT_EQ(named.inUse, 1);
    EXPECT_EQ(named.eventCode, 5);
    EXPECT_EQ(named.time, 0x01020304u);
    const LogText cut = { 'A', '-', 'V', 'E', 'R', 'Y', '-', 'L', 'O', 'N', 'G', '-', 'C', 'O', 'M', 0 };
    EXPECT_EQ(named.text, cut) << "at most 15 characters, zero-filled";

    // Stored as the record layout on the target page, the rest of the page untouched.
    LogPages pages = freshPages();
    pages[1].fill(0x77);
    HAP7(pages[0]).setHeader({ 1, { 7, 20 }, { 7, 0 }, 20, 20 });
    appendLogRecord(pages, 6, 0x0A0B0C0D, LogText {}, "PC1");
    const std::uint8_t bytes[24] = { 1, 6, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 'P', 'C', '1' };
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), pages[1].begin()));
    EXPECT_TRUE(std::all_of(pages[1].begin() + 24, pages[1].end(), [](std::uint8_t b) { return b == 0x77; }));
}

TEST(OperationLogRing, HeaderUpdateLeavesFormatByteAndRecordsAlone)
{
    // WriteOperationLog re-reads page 7 after saving the record; the header update must
    // keep a record that was just written to page 7 itself.
    ConfigPage page7 {};
    HAP7(page7).setHeader({ 1, { 7, 2 }, { 7, 0 }, 2, 2 });
    const LogAppendPlan plan = planLogAppend(HAP7(page7).header());
    ASSERT_TRUE(storeLogRecord(page7, plan, makeLogRecord(3, 5, LogText {}, "X")));
    HAP7(page7).setFormatByte(1);
    storeLogHeader(page7, plan);
    EXPECT_EQ(HAP7(page7).record(3).eventCode, 3);
    EXPECT_EQ(HAP7(page7).header(), (LogHeader { 1, { 7, 3 }, { 7, 0 }, 3, 3 }));
}
