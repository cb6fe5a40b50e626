#include "drive/aes_context.h"
#include "drive/secure_session.h"
#include "support_drive/password_drive.h"
#include "support_drive/spy_bus.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kxra;

namespace {

using test::guarded;
using test::password;

bool isZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The key is the drive's: NTU_Open with the password sealed under it opens area 0.
bool keyOpensArea0(test::VirtualDriveFixture& drive, const app::DeviceRef& ref,
    const std::array<std::uint8_t, 16>& key, const std::string& pw)
{
    drive::AesContext aes(key);
    auto plain = password(pw);
    std::array<std::uint8_t, 16> sealed {};
    if (aes.MakeKey() != 0 || aes.Encrypt(16, plain.data(), sealed.data()) != 0)
        return false;
    if (drive.commands().NTU_Open(ref, 0, sealed) != 0)
        return false;
    transport::AreaStatus status;
    return drive.commands().CmdGetAreaStatus(ref, 0, status) == 0 && status.word(2) != 0;
}

} // namespace

class SessionRoute : public testing::TestWithParam<bool> { };

TEST_P(SessionRoute, HandshakeGivesTheDrivesKey)
{
    const bool hid = GetParam();
    test::VirtualDriveFixture drive(guarded(), hid);
    const auto ref = hid ? drive.hidInterface() : drive.manageUnit();
    std::array<std::uint8_t, 16> key {};
    ASSERT_EQ(drive::OpenSecureSession(drive.context(), ref, drive::kPurposeArea, 0, key), 0);
    EXPECT_FALSE(isZero(key));
    EXPECT_TRUE(keyOpensArea0(drive, ref, key, "Secret-42"));
    EXPECT_EQ(drive::CloseSecureSession(drive.context(), ref), 0);
    EXPECT_EQ(drive.clock().sleeps(), (std::vector<std::uint64_t> { 50, 100 }));
}

INSTANTIATE_TEST_SUITE_P(ScsiAndHid, SessionRoute, testing::Values(false, true),
    [](const auto& info) { return info.param ? "Hid" : "Scsi"; });

TEST(SecureSession, EachFailingStepGivesItsResultAndNoKey)
{
    struct Case {
        const char* fault;
        std::uint64_t nth; // the command of the exchange: 1 = FF 80 ... 9 = FF 88, 10 = FF 8B, 11 = FF 8A
        int result;
    };
    const Case cases[] = {
        { "fail", 1, 128 }, { "fail", 2, 129 }, { "fail", 3, 130 }, { "fail", 4, 131 }, { "fail", 5, 132 },
        { "fail", 6, 133 }, { "fail", 7, 134 }, { "fail", 8, 135 }, { "fail", 9, 136 }, { "fail", 10, 139 },
        { "fail", 11, 138 }, { "drop", 1, 128 }, { "drop", 9, 136 },
        { "corrupt", 5, 132 }, // a proof that is not M under the drive's key
        { "corrupt", 6, 134 }, // a garbled drive challenge: the drive refuses the answer
        { "corrupt", 11, 138 }, // the purpose read back names another type
    };
    test::VirtualDriveFixture drive(guarded());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " at command " + std::to_string(c.nth));
        drive.armFault(c.fault, c.nth);
        std::array<std::uint8_t, 16> key;
        key.fill(0xEE);
        EXPECT_EQ(drive::OpenSecureSession(drive.context(), drive.manageUnit(), drive::kPurposeArea, 0, key),
            c.result);
        EXPECT_TRUE(isZero(key));
        drive.clearFaults();
    }
    // The drive is still usable afterwards.
    std::array<std::uint8_t, 16> key {};
    EXPECT_EQ(drive::OpenSecureSession(drive.context(), drive.manageUnit(), drive::kPurposeArea, 0, key), 0);
}

TEST(SecureSession, ADriveModulusOfZeroFailsTheClamp)
{
    test::VirtualDriveFixture drive;
    test::SpyWiring wired(drive);
    wired.spy.rewriteReply = [](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
        if (cdb[0] == 0xFF && cdb[1] == 0x81 && data.size() >= 64)
            std::fill_n(data.begin(), 64, std::uint8_t { 0 });
    };
    std::array<std::uint8_t, 16> key {};
    EXPECT_EQ(drive::OpenSecureSession(wired.context, drive.manageUnit(), drive::kPurposeArea, 0, key), 129);
    EXPECT_EQ(wired.spy.vendorOpcodes(), (std::vector<std::uint8_t> { 0x80, 0x81 }));
    EXPECT_TRUE(isZero(key));
}

TEST(SecureSession, APurposeReadBackOfAnotherTypeGives138)
{
    test::VirtualDriveFixture drive;
    test::SpyWiring wired(drive);
    wired.spy.rewriteReply = [](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
        if (cdb[0] == 0xFF && cdb[1] == 0x8A && !data.empty())
            data[0] = 4;
    };
    std::array<std::uint8_t, 16> key {};
    EXPECT_EQ(drive::OpenSecureSession(wired.context, drive.manageUnit(), drive::kPurposeArea, 0, key), 138);
    EXPECT_TRUE(isZero(key));
}

TEST(SecureSession, OnlyPurposeTypes2To4SendThePurpose)
{
    struct Case {
        std::uint8_t type, value;
        bool purposeSteps;
    };
    const Case cases[]
        = { { 1, 0, false }, { 5, 0, false }, { 2, 7, true }, { 3, 1, true }, { 4, 255, true } };
    const std::vector<std::uint8_t> exchange { 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88 };
    test::VirtualDriveFixture drive;
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        test::SpyWiring wired(drive);
        std::array<std::uint8_t, 16> key {};
        ASSERT_EQ(drive::OpenSecureSession(wired.context, drive.manageUnit(), c.type, c.value, key), 0);
        EXPECT_FALSE(isZero(key));
        auto expected = exchange;
        if (c.purposeSteps)
            expected.insert(expected.end(), { 0x8B, 0x8A });
        EXPECT_EQ(wired.spy.vendorOpcodes(), expected);
    }
}

TEST(SecureSession, RefusesBeforeTalkingToTheDrive)
{
    test::VirtualDriveFixture drive;
    test::SpyWiring wired(drive);
    std::array<std::uint8_t, 16> key {};
    auto unknown = drive.manageUnit();
    unknown.bHid = static_cast<app::AccessPath>(7);
    EXPECT_EQ(drive::OpenSecureSession(wired.context, unknown, 3, 0, key), 1);
    EXPECT_EQ(drive::OpenSecureSession(wired.context, app::DeviceRef {}, 3, 0, key), 1);
    EXPECT_EQ(drive::CloseSecureSession(wired.context, unknown), 1);
    // No host key can be made before discovery found a drive.
    drive.state().DriveFound = 0;
    EXPECT_EQ(drive::OpenSecureSession(wired.context, drive.manageUnit(), 3, 0, key), 2);
    EXPECT_TRUE(wired.spy.vendorOpcodes().empty());
}

TEST(SecureSession, AFailedCloseGives137)
{
    test::VirtualDriveFixture drive;
    drive.armFault("fail", 1);
    EXPECT_EQ(drive::CloseSecureSession(drive.context(), drive.manageUnit()), 137);
}
