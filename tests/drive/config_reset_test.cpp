#include "drive/config_reset.h"
#include "drive/sdm_pages.h"
#include "drive/secured_commands.h"
#include "support_drive/spy_bus.h"

#include <gtest/gtest.h>

using namespace kxra;
using drive::ConfigPage;

TEST(DevResetUFD, WipesEveryPageEvenWhenGuardedByAnotherCode)
{
    test::SpiedDrive d;
    const auto device = d.fixture.manageUnit();
    // Pages 0 and 6 guarded by a code the program does not hold.
    drive::DriveContext foreign = d.context;
    foreign.pageAccess = drive::makePageAccessBlock("OTHER", drive::kDefaultPageAccessFiller);
    ASSERT_EQ(drive::SecuredPageCodeReset(foreign, device, 0, 1), 0);
    ASSERT_EQ(drive::SecuredPageCodeReset(foreign, device, 6, 1), 0);
    ConfigPage page {};
    ASSERT_EQ(drive::SDM_LoadPage(d.context, device, 6, &page), 3);
    d.spy.calls.clear();

    ASSERT_EQ(drive::DevResetUFD(d.context, device), 0);
    EXPECT_EQ(d.spy.count(0x69), 2u) << "page 0 cannot be reset; page 6 can";
    EXPECT_EQ(d.spy.count(0x6E), 1u) << "only page 0 needs its code set again";
    for (int number = 1; number <= 15; ++number) {
        page.fill(0xFF);
        ASSERT_EQ(drive::SDM_LoadPage(d.context, device, number, &page), 0) << "page " << number;
        EXPECT_EQ(page, ConfigPage {}) << "page " << number;
    }
    page.fill(0xFF);
    ASSERT_EQ(d.commands.CmdReadPageRaw(device, 0, 0, page), 0);
    EXPECT_EQ(page, ConfigPage {});
}

TEST(DevResetUFD, EachStepHasItsCode)
{
    struct Case {
        const char* name;
        std::uint64_t failAt;
        int result;
    };
    // Commands: inquiry, 16 raw writes, 16 raw writes, 15 x (init start, init finish).
    const Case cases[] = {
        { "not answering (unplugged)", 0, 255 },
        { "second zero write", 1 + 16 + 3, 2 },
        { "initialisation", 1 + 32 + 5, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VirtualDriveFixture d;
        if (c.result == 255) {
            ASSERT_TRUE(d.unplug());
        } else {
            d.armFault("fail", c.failAt);
        }
        EXPECT_EQ(drive::DevResetUFD(d.context(), d.manageUnit()), c.result);
    }
}
