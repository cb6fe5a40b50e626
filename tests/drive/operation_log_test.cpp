#include "drive/hap_pages.h"
#include "drive/operation_log.h"
#include "drive/sdm_pages.h"
#include "support_drive/spy_bus.h"

#include <gtest/gtest.h>

using namespace kxra;
using drive::ConfigPage;

namespace {

using AllPages = std::array<ConfigPage, 16>; // index = page number; 0 unused

AllPages loadAll(test::VirtualDriveFixture& d)
{
    AllPages pages {};
    for (int number = 1; number <= 15; ++number)
        EXPECT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), number, &pages[number]), 0)
            << "page " << number;
    return pages;
}

drive::LogPages logPagesOf(const AllPages& pages)
{
    drive::LogPages log {};
    for (int number = 7; number <= 11; ++number)
        log[static_cast<std::size_t>(number - 7)] = pages[number];
    return log;
}

const drive::LogText kNoText {};

} // namespace

TEST(WriteOperationLog, KeepsTheNewest105RecordsAndTheOldestFollowsTheNewest)
{
    test::VirtualDriveFixture d;
    const auto device = d.manageUnit();
    const std::time_t start = d.clock().wallTime();
    constexpr int kWrites = 115;
    for (int i = 0; i < kWrites; ++i) {
        d.clock().setWallTime(start + i);
        app::UiMessage message;
        ASSERT_EQ(drive::WriteOperationLog(
                      d.context(), device, 2 + i % 5, kNoText, "HOST-WITH-A-LONG-NAME", &message),
            1)
            << "write " << i;

        drive::ConfigPage page7 {};
        ASSERT_EQ(drive::SDM_LoadPage(d.context(), device, 7, &page7), 0);
        const drive::LogHeader header = drive::HAP7(page7).header();
        const int written = i + 1;
        ASSERT_EQ(header.count, std::min(written, 105));
        ASSERT_EQ(header.written, std::min(written, 105));
        if (written >= 105) {
            ASSERT_EQ(header.oldest, header.newest) << "write " << i;
        } else {
            ASSERT_EQ(header.oldest, (drive::LogPosition { 7, 0 }));
        }
    }
    AllPages pages = loadAll(d);
    drive::LogPages log = logPagesOf(pages);
    const auto records = drive::logRecordsOldestFirst(log);
    ASSERT_EQ(records.size(), 105u);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const int i = kWrites - 105 + static_cast<int>(k);
        EXPECT_EQ(records[k].inUse, 1);
        EXPECT_EQ(records[k].time, static_cast<drive::PageTime>(start + i));
        EXPECT_EQ(records[k].eventCode, 2 + i % 5);
        const std::string text(reinterpret_cast<const char*>(records[k].text.data()), 16);
        EXPECT_EQ(text, std::string("HOST-WITH-A-LON") + '\0') << "15 characters and a zero";
    }
}

TEST(WriteOperationLog, Event1CarriesTheCallersBytesAndTheFirstRecordSetsTheLogUp)
{
    test::VirtualDriveFixture d;
    const auto device = d.manageUnit();
    // A log page 7 left by the administrator with garbage but format 0.
    ConfigPage page7 {};
    page7.fill(0x77);
    drive::HAP7(page7).setFormatByte(0);
    ASSERT_EQ(drive::SDM_SavePage(d.context(), device, 7, &page7), 0);

    drive::LogText text {};
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>(0xF0 + i);
    ASSERT_EQ(drive::WriteOperationLog(d.context(), device, 1, text, "HOST"), 1);
    ASSERT_EQ(drive::SDM_LoadPage(d.context(), device, 7, &page7), 0);
    drive::HAP7 view(page7);
    EXPECT_EQ(view.header(), (drive::LogHeader { 1, { 7, 1 }, { 7, 0 }, 1, 1 }));
    const drive::LogRecord record = view.record(1);
    EXPECT_EQ(record.eventCode, 1);
    EXPECT_EQ(record.text, text);
    EXPECT_EQ(view.record(0), drive::LogRecord {}) << "the page was cleared";
}

TEST(WriteOperationLog, AFormatByteOf2SwitchesLoggingOffWithoutAMessage)
{
    test::SpiedDrive d;
    const auto device = d.fixture.manageUnit();
    ConfigPage page7 {};
    ASSERT_EQ(drive::SDM_LoadPage(d.context, device, 7, &page7), 0);
    drive::HAP7(page7).setFormatByte(2);
    ASSERT_EQ(drive::SDM_SavePage(d.context, device, 7, &page7), 0);
    d.spy.calls.clear();
    app::UiMessage message;
    EXPECT_EQ(drive::WriteOperationLog(d.context, device, 3, kNoText, "HOST", &message), 0);
    EXPECT_EQ(message.text, "");
    EXPECT_EQ(d.spy.count(0x62), 0u) << "no page written";
}

TEST(WriteOperationLog, FailuresGiveTheSystemErrorOfTheirStep)
{
    struct Case {
        std::uint64_t failAt;
        const char* text;
    };
    // Commands (two per page operation: inquiry, page command) on a new drive: load 7,
    // save 7 set up, load target, save target, load 7, save 7.
    const Case cases[] = {
        { 2, "SYSTEM-ERROR: SDM_LoadPage" },
        { 4, "SYSTEM-ERROR: SDM_SavePage" },
        { 6, "SYSTEM-ERROR: SDM_LoadPage" },
        { 8, "SYSTEM-ERROR: SDM_SavePage" },
        { 10, "SYSTEM-ERROR: SDM_LoadPage" },
        { 12, "SYSTEM-ERROR: SDM_SavePage" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        test::VirtualDriveFixture d;
        d.armFault("fail", c.failAt);
        app::UiMessage message;
        EXPECT_EQ(drive::WriteOperationLog(d.context(), d.manageUnit(), 4, kNoText, "HOST", &message), 0);
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.stringId, 0);
    }
}

// Every command of a log write cut in turn, by each kind of fault: afterwards every
// page still loads and holds either its content from before or the content a complete
// write gives, and the next write succeeds.
TEST(WriteOperationLog, AnInterruptedWriteLeavesEveryPageOldOrNew)
{
    for (const char* kind : { "fail", "drop", "unplug" }) {
        for (std::uint64_t at = 1; at <= 10; ++at) {
            SCOPED_TRACE(::testing::Message() << kind << " at command " << at);
            test::VirtualDriveFixture d;
            // A log whose newest record is the last of page 7: the write goes to page 8
            // and the header stays on page 7.
            ConfigPage page7 {};
            drive::initialiseLog(page7);
            drive::HAP7(page7).setNewest({ 7, 20 });
            drive::HAP7(page7).setRecordCount(20);
            ASSERT_EQ(drive::SDM_SavePage(d.context(), d.manageUnit(), 7, &page7), 0);
            const AllPages before = loadAll(d);
            AllPages after = before;
            {
                drive::LogPages log = logPagesOf(before);
                drive::appendLogRecord(
                    log, 5, static_cast<drive::PageTime>(d.clock().wallTime()), kNoText, "HOST");
                for (int number = 7; number <= 11; ++number)
                    after[number] = log[static_cast<std::size_t>(number - 7)];
            }

            d.armFault(kind, at);
            // Cut or not, the pages afterwards are what is judged.
            static_cast<void>(drive::WriteOperationLog(d.context(), d.manageUnit(), 5, kNoText, "HOST"));
            d.clearFaults();
            if (std::string(kind) == "unplug") {
                ASSERT_TRUE(d.plug());
            }

            const AllPages now = loadAll(d);
            for (int number = 1; number <= 15; ++number)
                EXPECT_TRUE(now[number] == before[number] || now[number] == after[number])
                    << "page " << number;
            EXPECT_EQ(drive::WriteOperationLog(d.context(), d.manageUnit(), 6, kNoText, "HOST"), 1);
        }
    }
}
