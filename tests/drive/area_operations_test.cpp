#include "drive/area_operations.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "support_drive/spy_bus.h"
#include "transport/byte_order.h"

#include <gtest/gtest.h>

using namespace kxra;

namespace {

constexpr std::uint8_t kSetAttributes = 0x25;
constexpr std::uint8_t kWritePage = 0x62;
constexpr std::uint8_t kCloseArea = 0xA5;

std::uint16_t attributesOf(test::VirtualDriveFixture& d, std::size_t area)
{
    transport::AreaTable table;
    EXPECT_EQ(d.commands().CmdReadAreaTable(d.manageUnit(), table), 0);
    return table.attributes(area);
}

std::uint8_t mirrorOf(test::VirtualDriveFixture& d)
{
    drive::ConfigPage page3 {};
    EXPECT_EQ(drive::SDM_LoadPage(d.context(), d.manageUnit(), drive::page::State, &page3), 0);
    return drive::HAP3(page3).managementProtectMirror();
}

vdrive::CreateOptions passwordDrive()
{
    vdrive::CreateOptions options;
    options.initialPassword = std::string("Secret12");
    return options;
}

} // namespace

TEST(DevPAWriteProtect, SetsOrClearsTheWholeWordOnlyWhenTheBitDiffers)
{
    struct Case {
        const char* name;
        std::uint16_t before;
        bool protect;
        std::uint16_t after;
        std::size_t commandsSent;
    };
    const Case cases[] = {
        { "unprotecting 0x0003 writes 0x0000, not 0x0002", 0x0003, false, 0x0000, 1 },
        { "protecting keeps the other bits", 0x0002, true, 0x0003, 1 },
        { "already protected: nothing sent", 0x0005, true, 0x0005, 0 },
        { "already unprotected: nothing sent", 0x0004, false, 0x0004, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SpiedDrive d;
        ASSERT_EQ(d.commands.CmdSetAreaAttributes(d.fixture.manageUnit(), 1, 2, c.before), 0);
        d.spy.calls.clear();
        EXPECT_EQ(drive::DevPAWriteProtect(d.context, d.fixture.manageUnit(), 1, c.protect), 0);
        EXPECT_EQ(d.spy.count(kSetAttributes), c.commandsSent);
        EXPECT_EQ(attributesOf(d.fixture, 1), c.after);
    }
}

TEST(DevPAWriteProtect, AreaIndexesOutsideTheTableAreRefused)
{
    test::VirtualDriveFixture d;
    EXPECT_EQ(drive::DevPAWriteProtect(d.context(), d.manageUnit(), 2, true), 3)
        << "index equal to the count";
    EXPECT_EQ(drive::DevPAWriteProtect(d.context(), d.manageUnit(), 8, true), 3);
    EXPECT_EQ(drive::DevPAWriteProtect(d.context(), d.manageUnit(), 9, true), 1);
    ASSERT_TRUE(d.unplug());
    EXPECT_EQ(drive::DevPAWriteProtect(d.context(), d.manageUnit(), 1, true), 255);
}

TEST(SdmLockPublic, AlreadyProtectedSendsNoAttributeCommandAndSavesNothing)
{
    test::SpiedDrive d;
    const auto device = d.fixture.manageUnit();
    ASSERT_EQ(drive::SDM_LockPublic(d.context, device, false), 0);
    d.spy.calls.clear();
    ASSERT_EQ(drive::SDM_LockPublic(d.context, device, true), 0);
    EXPECT_EQ(d.spy.count(kSetAttributes), 1u);
    EXPECT_EQ(d.spy.count(kWritePage), 1u);
    EXPECT_EQ(attributesOf(d.fixture, 1) & 1, 1);
    EXPECT_EQ(mirrorOf(d.fixture), 1);

    d.spy.calls.clear();
    EXPECT_EQ(drive::SDM_LockPublic(d.context, device, true), 0);
    EXPECT_EQ(d.spy.count(kSetAttributes), 0u);
    EXPECT_EQ(d.spy.count(kWritePage), 0u);
    EXPECT_EQ(d.spy.count(0x63), 1u) << "page 3 is still read";
    EXPECT_EQ(d.spy.count(0x21), 1u) << "the area table is still read";

    ASSERT_EQ(drive::SDM_LockPublic(d.context, device, false), 0);
    EXPECT_EQ(attributesOf(d.fixture, 1), 0);
    EXPECT_EQ(mirrorOf(d.fixture), 0);
}

TEST(SdmLockPublic, EachFailingStepHasItsCode)
{
    struct Case {
        const char* name;
        std::uint64_t failAt; // command counted from the start of the call
        int result;
    };
    // Commands: inquiry, read page 3, inquiry, area table, set attributes, inquiry, write page 3.
    const Case cases[] = {
        { "page 3 unreadable", 2, 2 },
        { "area table unreadable", 4, 3 },
        { "attribute command refused", 5, 3 },
        { "page 3 not saved", 7, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VirtualDriveFixture d;
        ASSERT_EQ(drive::SDM_LockPublic(d.context(), d.manageUnit(), false), 0);
        d.armFault("fail", c.failAt);
        EXPECT_EQ(drive::SDM_LockPublic(d.context(), d.manageUnit(), true), c.result);
    }
}

TEST(DevGetAreaInfo, GivesTheSizesOfATwoAreaDrive)
{
    vdrive::CreateOptions options;
    options.userSectors = 200000;
    options.manageSectors = 40000;
    test::VirtualDriveFixture d(options);
    std::uint32_t total = 1, area1 = 1, area0 = 1;
    ASSERT_EQ(drive::DevGetAreaInfo(d.context(), d.manageUnit(), total, area1, area0), 0);
    EXPECT_EQ(area0, 200000u);
    EXPECT_EQ(area1, 40000u);
    EXPECT_EQ(total, 240000u);
}

TEST(DevGetAreaInfo, OtherLayoutsLeaveTheOutsAtZero)
{
    struct Case {
        const char* name;
        std::function<void(std::span<std::uint8_t>)> table;
        int result;
    };
    const Case cases[] = {
        { "one area", [](std::span<std::uint8_t> t) { t[0] = 1; }, 3 },
        { "three areas", [](std::span<std::uint8_t> t) { t[0] = 3; }, 3 },
        { "entry of another kind", [](std::span<std::uint8_t> t) { t[1 + 8] = 1; }, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SpiedDrive d;
        d.spy.rewriteReply = [&](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
            if (cdb[0] == 0xFF && cdb[1] == 0x21 && !data.empty())
                c.table(data);
        };
        std::uint32_t total = 7, area1 = 7, area0 = 7;
        EXPECT_EQ(drive::DevGetAreaInfo(d.context, d.fixture.manageUnit(), total, area1, area0), c.result);
        EXPECT_EQ(total, 0u);
        EXPECT_EQ(area1, 0u);
        EXPECT_EQ(area0, 0u);
    }
    test::VirtualDriveFixture d;
    d.armFault("fail", 2);
    std::uint32_t total = 7, area1 = 7, area0 = 7;
    EXPECT_EQ(drive::DevGetAreaInfo(d.context(), d.manageUnit(), total, area1, area0), 2);
}

TEST(PrivateArea, StateAndCloseFollowTheAreaStatus)
{
    test::SpiedDrive d(passwordDrive());
    const auto device = d.fixture.manageUnit();
    bool open = true;
    std::uint32_t word = 0;
    ASSERT_EQ(drive::DevGetPrivateState(d.context, device, open, word), 0);
    EXPECT_FALSE(open);
    EXPECT_NE(word, 0u) << "a password guards the private area";

    EXPECT_EQ(drive::SDM_ClosePrivate(d.context, device), 0);
    EXPECT_EQ(d.spy.count(kCloseArea), 1u);

    // An area without protection has nothing to close.
    d.spy.calls.clear();
    d.spy.rewriteReply = [](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
        if (cdb[0] == 0xFF && cdb[1] == 0xA0 && data.size() >= 8)
            transport::writeLe32(data, 4, 0);
    };
    EXPECT_EQ(drive::SDM_ClosePrivate(d.context, device), 0);
    EXPECT_EQ(d.spy.count(kCloseArea), 0u);

    d.spy.rewriteReply = [](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
        if (cdb[0] == 0xFF && cdb[1] == 0xA0 && data.size() >= 4)
            transport::writeLe32(data, 0, 0);
    };
    EXPECT_EQ(drive::DevGetPrivateState(d.context, device, open, word), 3);
    EXPECT_FALSE(open);
    EXPECT_EQ(word, 0u);
}

TEST(PrivateArea, FailuresOfStatusAndCloseHaveTheirCodes)
{
    test::VirtualDriveFixture d(passwordDrive());
    bool open = false;
    std::uint32_t word = 0;
    d.armFault("fail", 2); // the status read after the inquiry
    EXPECT_EQ(drive::DevGetPrivateState(d.context(), d.manageUnit(), open, word), 2);
    d.armFault("fail", 2);
    EXPECT_EQ(drive::SDM_ClosePrivate(d.context(), d.manageUnit()), 2);
    d.armFault("fail", 3); // the close itself
    EXPECT_EQ(drive::SDM_ClosePrivate(d.context(), d.manageUnit()), 3);
}
