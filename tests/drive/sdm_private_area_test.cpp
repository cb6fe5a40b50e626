#include "drive/sdm_private_area.h"
#include "platform/env_guard.h"
#include "support_drive/password_drive.h"
#include "support_drive/virtual_drive_fixture.h"
#include "transport/command_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace kxra;

namespace {

using test::guarded;
using test::password;

bool area0Open(test::VirtualDriveFixture& drive, const app::DeviceRef& ref)
{
    transport::AreaStatus s;
    return drive.commands().CmdGetAreaStatus(ref, 0, s) == 0 && s.word(2) != 0;
}

} // namespace

TEST(SdmOpenPrivate, OpensWithThePasswordAndSaysTwoForAnyFailure)
{
    test::VirtualDriveFixture drive(guarded("Secret-42"));
    const auto ref = drive.userUnit();
    const auto right = password("Secret-42");
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, password("Secret-4")), 2);
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, std::span(right).first(15)), 2);
    drive.armFault("fail", 2); // the inquiry passes, the handshake's start fails
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, right), 2);
    drive.clearFaults();
    EXPECT_FALSE(area0Open(drive, drive.manageUnit()));

    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, right), 0);
    EXPECT_TRUE(area0Open(drive, drive.manageUnit()));
}

TEST(SdmOpenPrivate, DevCheckPresentsCodePassesUp)
{
    test::VirtualDriveFixture drive(guarded("Secret-42"));
    const auto right = password("Secret-42");
    auto unknown = drive.manageUnit();
    unknown.bHid = static_cast<app::AccessPath>(9);
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), unknown, right), 31);
    EXPECT_EQ(drive::SDM_ChangePrivateAreaPassword(drive.context(), unknown, right, right), 31);
    ASSERT_TRUE(drive.unplug());
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), drive.manageUnit(), right), 255);
    EXPECT_EQ(drive::SDM_ChangePrivateAreaPassword(drive.context(), drive.manageUnit(), right, right), 255);
}

TEST(SdmChangePrivateAreaPassword, OnlyTheNewPasswordOpensAfterwards)
{
    test::VirtualDriveFixture drive(guarded("Secret-42"), true);
    const auto ref = drive.hidInterface();
    const auto oldPw = password("Secret-42"), newPw = password("Brand-New-9");
    EXPECT_EQ(drive::SDM_ChangePrivateAreaPassword(drive.context(), ref, newPw, newPw), 2);
    EXPECT_EQ(
        drive::SDM_ChangePrivateAreaPassword(drive.context(), ref, oldPw, std::span(newPw).first(8)), 2);
    ASSERT_EQ(drive::SDM_ChangePrivateAreaPassword(drive.context(), ref, oldPw, newPw), 0);

    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, oldPw), 2);
    EXPECT_FALSE(area0Open(drive, ref));
    EXPECT_EQ(drive::SDM_OpenPrivate(drive.context(), ref, newPw), 0);
    EXPECT_TRUE(area0Open(drive, ref));
}

TEST(SdmPrivateArea, TheCommandTraceNeverHoldsAPassword)
{
    for (const bool hid : { false, true }) {
        SCOPED_TRACE(hid ? "HID" : "SCSI");
        test::VirtualDriveFixture drive(guarded("Pw0Alpha!"), hid);
        test::TempDir dir;
        const std::string file = (dir / "trace.txt").string();
        test::EnvGuard env;
        env.set("KXRA_TRACE", file);
        auto trace = transport::CommandTrace::fromEnvironment();
        env.set("KXRA_TRACE", std::nullopt);
        ASSERT_NE(trace, nullptr);
        transport::CommandLayer commands(drive.bus(), drive.clock(), trace.get());
        drive::DriveContext context { commands, drive.clock(), drive.state() };
        const auto ref = hid ? drive.hidInterface() : drive.userUnit();

        const auto oldPw = password("Pw0Alpha!"), newPw = password("Pw1Bravo?");
        ASSERT_EQ(drive::SDM_ChangePrivateAreaPassword(context, ref, oldPw, newPw), 0);
        ASSERT_EQ(drive::SDM_OpenPrivate(context, ref, newPw), 0);

        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string traced = text.str();
        ASSERT_NE(traced.find(hid ? "H w " : "C 0 ffa4"), std::string::npos); // the open was traced
        for (const auto& pw : { oldPw, newPw }) {
            // Neither the text, nor its bytes in hex (any 6 in a row, either case).
            EXPECT_EQ(traced.find(std::string(pw.begin(), pw.begin() + 9)), std::string::npos);
            for (std::size_t at = 0; at + 6 <= 9; ++at) {
                const std::string hex = transport::toHex(std::span(pw).subspan(at, 6));
                std::string upper = hex;
                for (char& ch : upper)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                EXPECT_EQ(traced.find(hex), std::string::npos) << hex;
                EXPECT_EQ(traced.find(upper), std::string::npos) << upper;
            }
        }
    }
}
