#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "support_drive/spy_bus.h"

#include <gtest/gtest.h>

using namespace kxra;
using drive::ConfigPage;

namespace {

std::size_t inquiries(const test::SpyBus& spy)
{
    std::size_t n = 0;
    for (const auto& call : spy.calls)
        n += call.cdb[0] == 0x12 ? 1 : 0;
    return n;
}

std::size_t pageCommands(const test::SpyBus& spy)
{
    std::size_t n = 0;
    for (std::uint8_t op = 0x60; op <= 0x6E; ++op)
        n += spy.count(op);
    return n;
}

} // namespace

TEST(SdmLoadPage, ArgumentsAreCheckedAroundThePresenceCheck)
{
    struct Case {
        const char* name;
        int page;
        bool buffer;
        bool emptyAddress;
        int result;
        std::size_t inquiries;
        std::size_t pageCommands;
    };
    const Case cases[] = {
        { "missing buffer: 1 before the drive is asked", 3, false, false, 1, 0, 0 },
        { "empty address: 1 before the drive is asked", 3, true, true, 1, 0, 0 },
        { "page 0: 2 after the presence check", 0, true, false, 2, 1, 0 },
        { "page 16: 2 after the presence check", 16, true, false, 2, 1, 0 },
        { "negative page", -1, true, false, 2, 1, 0 },
        { "page 1", 1, true, false, 0, 1, 1 },
        { "page 15", 15, true, false, 0, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SpiedDrive d;
        auto device = d.fixture.manageUnit();
        if (c.emptyAddress)
            device.DevPath.fill(0);
        ConfigPage page;
        page.fill(0xEE);
        EXPECT_EQ(drive::SDM_LoadPage(d.context, device, c.page, c.buffer ? &page : nullptr), c.result);
        EXPECT_EQ(inquiries(d.spy), c.inquiries);
        EXPECT_EQ(pageCommands(d.spy), c.pageCommands);
        ConfigPage blank {};
        blank.fill(0xEE);
        if (c.result == 0) {
            EXPECT_NE(page, blank);
        }
        ConfigPage saved {};
        EXPECT_EQ(drive::SDM_SavePage(d.context, device, c.page, c.buffer ? &saved : nullptr),
            c.result == 0 ? 0 : c.result);
    }
}

TEST(SdmLoadPage, AnUnpluggedDriveGivesThePresenceResultAndAWrongCodeGives3)
{
    test::VirtualDriveFixture d;
    ConfigPage page {};
    d.context().pageAccess = drive::makePageAccessBlock("WRONG", drive::kDefaultPageAccessFiller);
    page.fill(0x11);
    EXPECT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), 3, &page), 3);
    EXPECT_EQ(page, ConfigPage {}) << "a failed read hands on nothing";
    EXPECT_EQ(drive::SDM_SavePage(d.context(), d.manageUnit(), 3, &page), 3);

    d.context().pageAccess = drive::defaultPageAccessBlock();
    ASSERT_TRUE(d.unplug());
    EXPECT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), 3, &page), 255);
    EXPECT_EQ(drive::SDM_SavePage(d.context(), d.manageUnit(), 3, &page), 255);
}

TEST(SdmSavePage, TheWholePageIsWrittenAndReadBackOnBothRoutes)
{
    for (bool hid : { false, true }) {
        SCOPED_TRACE(hid ? "HID route" : "pass-through route");
        test::VirtualDriveFixture d({}, hid);
        const auto device = hid ? d.hidInterface() : d.manageUnit();
        ConfigPage page {};
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<std::uint8_t>(i * 7 + 3);
        ASSERT_EQ(drive::SDM_SavePage(d.context(), device, 12, &page), 0);
        ConfigPage back {};
        ASSERT_EQ(drive::SDM_LoadPage(d.context(), device, 12, &back), 0);
        EXPECT_EQ(back, page);
    }
}

TEST(PageInitialisation, ClearedPagesComeBackZeroAfterInitialisation)
{
    test::VirtualDriveFixture d;
    const auto device = d.manageUnit();
    ConfigPage page {};
    ASSERT_EQ(drive::ClearPage(d.context(), device, 6), 0);
    ASSERT_EQ(drive::ClearPage(d.context(), device, 7), 0);
    EXPECT_EQ(drive::SDM_LoadPage(d.context(), device, 6, &page), 3)
        << "a reset page waits for initialisation";

    ASSERT_EQ(drive::InitPages(d.context(), device, 6, 2), 0);
    for (int number : { 6, 7 }) {
        page.fill(0xFF);
        ASSERT_EQ(drive::SDM_LoadPage(d.context(), device, number, &page), 0);
        EXPECT_EQ(page, ConfigPage {});
    }
}

TEST(PageInitialisation, RangesAndNumbersOutsideThePagesAreRefused)
{
    struct Case {
        int first, count, initResult;
    };
    const Case cases[] = {
        { 0, 1, 2 }, // page 0 belongs to the wipe only
        { 16, 1, 2 },
        { 15, 2, 2 }, // would run onto page 16
        { 1, 15, 0 },
        { 5, 0, 0 }, // nothing to do
        { 3, -1, 1 },
    };
    test::VirtualDriveFixture d;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " count " << c.count);
        EXPECT_EQ(drive::InitPages(d.context(), d.manageUnit(), c.first, c.count), c.initResult);
    }
    EXPECT_EQ(drive::ClearPage(d.context(), d.manageUnit(), 0), 2);
    EXPECT_EQ(drive::ClearPage(d.context(), d.manageUnit(), 16), 2);
    auto noAddress = d.manageUnit();
    noAddress.DevPath.fill(0);
    EXPECT_EQ(drive::ClearPage(d.context(), noAddress, 3), 1);
    EXPECT_EQ(drive::InitPages(d.context(), noAddress, 3, 1), 1);
}
