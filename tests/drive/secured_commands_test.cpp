#include "drive/secured_commands.h"
#include "support_drive/password_drive.h"
#include "support_drive/virtual_drive_fixture.h"
#include "transport/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace kxra;

namespace {

using test::guarded;
using test::password;

transport::AreaStatus status(
    test::VirtualDriveFixture& drive, std::uint8_t area, const app::DeviceRef* ref = nullptr)
{
    transport::AreaStatus s;
    EXPECT_EQ(drive.commands().CmdGetAreaStatus(ref ? *ref : drive.manageUnit(), area, s), 0);
    return s;
}

bool area0Open(test::VirtualDriveFixture& drive, const app::DeviceRef* ref = nullptr)
{
    return status(drive, 0, ref).word(2) != 0;
}

} // namespace

TEST(SecuredOpenPrivateArea, OpensWithTheRightPasswordOnly)
{
    struct Case {
        const char* password;
        bool hid;
        int result;
        bool open;
    };
    const Case cases[] = {
        { "Secret-42", false, 0, true },
        { "Secret-42", true, 0, true },
        { "Secret-43", false, 4, false },
        { "secret-42", true, 4, false },
        { "", false, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + (c.hid ? " over HID" : " over SCSI"));
        test::VirtualDriveFixture drive(guarded(), c.hid);
        const auto ref = c.hid ? drive.hidInterface() : drive.manageUnit();
        EXPECT_EQ(drive::SecuredOpenPrivateArea(drive.context(), ref, 0, password(c.password)), c.result);
        EXPECT_EQ(area0Open(drive, &ref), c.open);
    }
}

TEST(SecuredOpenPrivateArea, MapsEachFailureToItsResult)
{
    test::VirtualDriveFixture drive(guarded());
    auto open = [&] {
        return drive::SecuredOpenPrivateArea(drive.context(), drive.manageUnit(), 0, password("Secret-42"));
    };
    // Commands 1..11 are the handshake, 12 NTU_Open, 13 the close.
    const std::uint64_t commands = drive.commandsOf([&] { EXPECT_EQ(open(), 0); });
    ASSERT_EQ(commands, 13u);
    ASSERT_EQ(drive.commands().CmdCloseArea(drive.manageUnit(), 0), 0);
    for (std::uint64_t failAt = 1; failAt <= commands; ++failAt) {
        SCOPED_TRACE("fail at command " + std::to_string(failAt));
        const int result = failAt <= 11 ? 2 : failAt == 12 ? 4 : 5;
        const bool opened = failAt == 13; // only the close failed
        drive.armFault("fail", failAt);
        EXPECT_EQ(open(), result);
        drive.clearFaults();
        EXPECT_EQ(area0Open(drive), opened);
        ASSERT_EQ(drive.commands().CmdCloseArea(drive.manageUnit(), 0), 0);
    }
}

TEST(SecuredCommands, RefuseBadArgumentsWithoutASession)
{
    test::VirtualDriveFixture drive(guarded());
    auto& ctx = drive.context();
    const auto ref = drive.manageUnit();
    const std::array<std::uint8_t, 32> bytes {};
    const std::span<const std::uint8_t> all(bytes);
    EXPECT_EQ(drive::SecuredOpenPrivateArea(ctx, ref, 0, all.first(15)), 1);
    EXPECT_EQ(drive::SecuredOpenPrivateArea(ctx, ref, 0, all.first(17)), 1);
    EXPECT_EQ(drive::SecuredChangeAreaPassword(ctx, ref, 0, all.first(31)), 1);
    EXPECT_EQ(drive::SecuredOpenArea(ctx, ref, 0, all.first(16)), 1);
    EXPECT_EQ(drive::SecuredPageCodeReset(ctx, ref, 3, 0), 1);
    EXPECT_EQ(drive::SecuredOpenPrivateArea(ctx, app::DeviceRef {}, 0, all.first(16)), 1);
    EXPECT_TRUE(drive.clock().sleeps().empty()); // no close was attempted either
}

TEST(SecuredChangeAreaPassword, NeedsTheOldPassword)
{
    test::VirtualDriveFixture drive(guarded());
    std::array<std::uint8_t, 32> block {};
    auto put = [&](const std::string& oldPw, const std::string& newPw) {
        auto o = password(oldPw), n = password(newPw);
        std::copy(o.begin(), o.end(), block.begin());
        std::copy(n.begin(), n.end(), block.begin() + 16);
    };
    put("Wrong-1", "Other-7");
    EXPECT_EQ(drive::SecuredChangeAreaPassword(drive.context(), drive.manageUnit(), 0, block), 4);
    put("Secret-42", "Other-7");
    EXPECT_EQ(drive::SecuredChangeAreaPassword(drive.context(), drive.manageUnit(), 0, block), 0);
    EXPECT_EQ(
        drive::SecuredOpenPrivateArea(drive.context(), drive.manageUnit(), 0, password("Secret-42")), 4);
    EXPECT_EQ(drive::SecuredOpenPrivateArea(drive.context(), drive.manageUnit(), 0, password("Other-7")), 0);
}

TEST(SecuredOpenArea, ResetsAGuardedAreaUnderANewPasswordWithItsWordOnly)
{
    test::VirtualDriveFixture drive(guarded());
    const std::uint32_t word = status(drive, 0).word(1);
    ASSERT_NE(word, 0u);
    auto request = [](std::uint32_t w, const std::string& pw) {
        std::array<std::uint8_t, 20> r {};
        transport::writeLe32(r, 0, w);
        auto p = password(pw);
        std::copy(p.begin(), p.end(), r.begin() + 4);
        return r;
    };
    EXPECT_EQ(
        drive::SecuredOpenArea(drive.context(), drive.manageUnit(), 0, request(word ^ 0x5A5A, "Fresh-1")), 4);
    EXPECT_FALSE(area0Open(drive));

    const std::size_t before = drive.clock().sleeps().size();
    EXPECT_EQ(drive::SecuredOpenArea(drive.context(), drive.manageUnit(), 0, request(word, "Fresh-1")), 0);
    EXPECT_TRUE(area0Open(drive));
    // 100 ms before and after the close, the close's own 50 and 100 between them.
    const auto& sleeps = drive.clock().sleeps();
    EXPECT_EQ(std::vector<std::uint64_t>(sleeps.begin() + static_cast<long>(before), sleeps.end()),
        (std::vector<std::uint64_t> { 100, 50, 100, 100 }));

    ASSERT_EQ(drive.commands().CmdCloseArea(drive.manageUnit(), 0), 0);
    EXPECT_EQ(
        drive::SecuredOpenPrivateArea(drive.context(), drive.manageUnit(), 0, password("Secret-42")), 4);
    EXPECT_EQ(drive::SecuredOpenPrivateArea(drive.context(), drive.manageUnit(), 0, password("Fresh-1")), 0);
}

TEST(SecuredPageCodeReset, GivesPagesBackTheContextsAccessCode)
{
    // The drive's pages are guarded by another code than the one this program uses.
    vdrive::CreateOptions options;
    options.accessCode = "ZZ999";
    test::VirtualDriveFixture drive(options);
    const std::string code = drive.context().pageAccessCodeText();
    std::array<std::uint8_t, 512> page {};
    ASSERT_NE(drive.commands().CmdReadPage(drive.manageUnit(), 3, code, page), 0);

    EXPECT_EQ(drive::SecuredPageCodeReset(drive.context(), drive.manageUnit(), 2, 2), 0);
    EXPECT_EQ(drive.commands().CmdReadPage(drive.manageUnit(), 2, code, page), 0);
    EXPECT_EQ(drive.commands().CmdReadPage(drive.manageUnit(), 3, code, page), 0);
    EXPECT_NE(drive.commands().CmdReadPage(drive.manageUnit(), 4, code, page), 0);
    EXPECT_TRUE(drive.clock().sleeps().empty()); // no close is sent

    // Commands 1..11 are the handshake, 12 the set, 13 the confirm.
    const std::uint64_t commands = drive.commandsOf(
        [&] { EXPECT_EQ(drive::SecuredPageCodeReset(drive.context(), drive.manageUnit(), 5, 1), 0); });
    ASSERT_EQ(commands, 13u);
    for (std::uint64_t failAt = 1; failAt <= commands; ++failAt) {
        SCOPED_TRACE("fail at command " + std::to_string(failAt));
        const int result = failAt <= 11 ? 2 : failAt == 12 ? 4 : 5;
        drive.armFault("fail", failAt);
        EXPECT_EQ(drive::SecuredPageCodeReset(drive.context(), drive.manageUnit(), 4, 1), result);
        drive.clearFaults();
        EXPECT_NE(drive.commands().CmdReadPage(drive.manageUnit(), 4, code, page), 0);
    }
}
