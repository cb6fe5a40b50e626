// The secure session from the drive's side, driven by a host written here from the
// protocol, and the secured commands that use its key.

#include "vdrive_fixture.h"

namespace kxra::vdrive::test {
namespace {

class SessionTest : public DriveFixture {
protected:
    HostSession host(int unitIndex = 1)
    {
        return HostSession([this, unitIndex](const Bytes& cdb, DataDirection dir, const Bytes& data,
                               std::size_t inLength) { return send(unitIndex, cdb, dir, data, inLength); });
    }
    Exchange ntuOpen(const std::string& password)
    {
        HostSession h = host();
        Exchange e = h.run(3, 0);
        if (!e.good())
            return e;
        e = out(vendorCdb(0xA4), h.encrypt(password16(password)));
        none(vendorCdb(0x89));
        return e;
    }
    Exchange openArea(std::uint32_t word, const Bytes& password, int area = 0)
    {
        HostSession h = host();
        Exchange e = h.run(3, area);
        if (!e.good())
            return e;
        Bytes payload { static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24) };
        Bytes enc = h.encrypt(password);
        payload.insert(payload.end(), enc.begin(), enc.end());
        e = out(vendorCdb(0xA2, 0, static_cast<std::uint8_t>(area)), payload, 0);
        none(vendorCdb(0x89));
        return e;
    }
    Exchange changePassword(const std::string& oldPw, const Bytes& oldBytes, const std::string& newPw)
    {
        HostSession h = host();
        Exchange e = h.run(3, 0);
        if (!e.good())
            return e;
        Bytes plain = oldPw.empty() ? oldBytes : password16(oldPw);
        Bytes n = password16(newPw);
        plain.insert(plain.end(), n.begin(), n.end());
        e = out(vendorCdb(0xA6), h.encrypt(plain));
        none(vendorCdb(0x89));
        return e;
    }
    std::array<std::uint32_t, 4> status(int area = 0)
    {
        Exchange e = in(vendorCdb(0xA0, 0, static_cast<std::uint8_t>(area)), 16);
        EXPECT_TRUE(e.good());
        std::array<std::uint32_t, 4> w {};
        for (int i = 0; i < 4; ++i)
            w[i] = readLe32(e.data, 4 * i);
        return w;
    }
    Bytes temporary() const { return Bytes(kTemporaryPassword.begin(), kTemporaryPassword.end()); }
};

TEST_F(SessionTest, HandshakeProvesTheDriveKeyAndEchoesThePurpose)
{
    HostSession h = host();
    Exchange e = h.run(3, 0);
    ASSERT_TRUE(e.good());
    EXPECT_TRUE(h.proofOk);
    EXPECT_EQ(h.purposeEcho, 3);
    EXPECT_EQ(state().session.key, h.key);
}

TEST_F(SessionTest, RefusesStepsOutOfOrder)
{
    struct Step {
        const char* name;
        bool driveKeyRead; // whether the drive's key was read after the start
        Bytes cdb;
        DataDirection dir;
        std::size_t length;
    };
    const Step steps[] = {
        { "host key before drive key", false, vendorCdb(0x82), DataDirection::Out, 128 },
        { "proof before challenge", true, vendorCdb(0x84), DataDirection::In, 64 },
        { "answer before drive challenge", true, vendorCdb(0x86), DataDirection::Out, 64 },
        { "key share read before key share", true, vendorCdb(0x88), DataDirection::In, 64 },
        { "purpose before key", true, vendorCdb(0x8B, 0, 0, 3), DataDirection::None, 0 },
        { "purpose read before purpose", true, vendorCdb(0x8A, 0, 0, 3), DataDirection::In, 8 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(out(vendorCdb(0x80, 0, 1), {}).good());
        if (s.driveKeyRead) {
            ASSERT_TRUE(in(vendorCdb(0x81), 128).good());
        }
        Exchange e = s.dir == DataDirection::Out ? out(s.cdb, Bytes(s.length, 1))
                                                 : send(1, s.cdb, s.dir, {}, s.length);
        EXPECT_EQ(e.senseCode(), sense::kSequenceError);
        EXPECT_EQ(state().session.step, 0) << "a refused step ends the session";
    }
}

TEST_F(SessionTest, WrongAnswerToTheDriveChallengeEndsTheSession)
{
    HostSession h = host();
    Exchange e = h.run(3, 0, /*wrongAnswer=*/true);
    EXPECT_EQ(e.senseCode(), sense::kNotAuthorized);
    EXPECT_EQ(state().session.step, 0);
    EXPECT_EQ(in(vendorCdb(0x88), 64).senseCode(), sense::kSequenceError);
}

TEST_F(SessionTest, SecuredCommandNeedsTheMatchingPurpose)
{
    HostSession h = host();
    ASSERT_TRUE(h.run(3, 1).good()); // purpose: area 1
    EXPECT_EQ(
        out(vendorCdb(0xA4, 0, 0), h.encrypt(password16("Secret1"))).senseCode(), sense::kSequenceError);
    ASSERT_TRUE(none(vendorCdb(0x89)).good());
    EXPECT_EQ(out(vendorCdb(0xA4, 0, 0), h.encrypt(password16("Secret1"))).senseCode(), sense::kSequenceError)
        << "closed session";
}

TEST_F(SessionTest, OpenWithThePasswordShowsTheUserUnit)
{
    EXPECT_EQ(ntuOpen("secret1").senseCode(), sense::kNotAuthorized);
    EXPECT_EQ(status()[2], 0u) << "a wrong password leaves the area closed";
    EXPECT_EQ(none(hexBytes("000000000000"), 0).senseCode(), sense::kMediumNotPresent);

    auto events = m_bus->watch();
    ASSERT_TRUE(ntuOpen("Secret1").good());
    EXPECT_EQ(status()[2], 1u);
    auto changed = events->next(500);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->kind, platform::DeviceEventKind::Changed);
    EXPECT_EQ(changed->devNode, unit(0));
    EXPECT_TRUE(none(hexBytes("000000000000"), 0).good());
    auto units = m_bus->blockUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(units[0].hasMedium);
    EXPECT_EQ(units[0].sectors, 131072u);
    ASSERT_EQ(units[0].mountPoints.size(), 1u);
    EXPECT_EQ(units[0].mountPoints[0], paths().volume().string());

    Bytes sector(512);
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(out(hexBytes("2A 00 00000010 00 0001 00 00 00"), sector, 0).good());
    EXPECT_EQ(in(hexBytes("28 00 00000010 00 0001 00 00 00"), 512, 0).data, sector);

    ASSERT_TRUE(out(vendorCdb(0xA5), {}).good());
    EXPECT_FALSE(m_bus->blockUnits()[0].hasMedium);
    EXPECT_TRUE(m_bus->blockUnits()[0].mountPoints.empty());
}

TEST_F(SessionTest, ChangePasswordNeedsTheOldOne)
{
    EXPECT_EQ(changePassword("Wrong", {}, "NewPass9").senseCode(), sense::kNotAuthorized);
    ASSERT_TRUE(changePassword("Secret1", {}, "NewPass9").good());
    EXPECT_EQ(ntuOpen("Secret1").senseCode(), sense::kNotAuthorized);
    EXPECT_TRUE(ntuOpen("NewPass9").good());
}

// The area reset as the library runs it, then the user format's change from the
// temporary password to the initial one.
TEST_F(SessionTest, AreaResetDestroysDataAndLeavesTheTemporaryPassword)
{
    ASSERT_TRUE(ntuOpen("Secret1").good());
    Bytes sector(512, 0x5A);
    ASSERT_TRUE(out(hexBytes("2A 00 00000000 00 0001 00 00 00"), sector, 0).good());
    ASSERT_TRUE(out(vendorCdb(0xA5), {}).good());
    ASSERT_TRUE(changePassword("Secret1", {}, "UserChose1").good());

    auto w = status();
    ASSERT_NE(w[0], 0u);
    ASSERT_NE(w[1], 0u); // protected: no guarding step
    ASSERT_TRUE(openArea(w[1], temporary()).good());
    auto after = status();
    EXPECT_EQ(after[1], w[1]);
    EXPECT_EQ(after[2], 1u);
    EXPECT_EQ(in(hexBytes("28 00 00000000 00 0001 00 00 00"), 512, 0).data, Bytes(512, 0))
        << "the old data is gone";
    ASSERT_TRUE(out(vendorCdb(0xA5), {}).good());

    EXPECT_EQ(ntuOpen("UserChose1").senseCode(), sense::kNotAuthorized);
    ASSERT_TRUE(changePassword("", temporary(), "Secret1").good());
    EXPECT_TRUE(ntuOpen("Secret1").good());
}

TEST_F(SessionTest, ResetOfAnUnguardedAreaGuardsItFirst)
{
    // Area 1 has no password: word 0 guards it with the given password, the protection
    // word then resets it, and an all-zero request returns it to an unguarded open area.
    auto w = status(1);
    ASSERT_EQ(w[1], 0u);
    ASSERT_TRUE(openArea(w[0], temporary(), 1).good());
    auto guarded = status(1);
    EXPECT_NE(guarded[1], 0u);
    ASSERT_TRUE(openArea(guarded[1], temporary(), 1).good());
    EXPECT_EQ(status(1)[2], 1u);
    ASSERT_TRUE(openArea(0, Bytes(16, 0), 1).good());
    auto open = status(1);
    EXPECT_EQ(open[1], 0u);
    EXPECT_NE(open[0], 0u);
    EXPECT_EQ(openArea(0x12345678, temporary()).senseCode(), sense::kInvalidFieldInData);
}

TEST_F(SessionTest, PageAccessCodeResetTakesSetAndConfirm)
{
    HostSession h = host();
    ASSERT_TRUE(h.run(4, 255).good());
    Bytes block = hexBytes("4142430000000000 0000000000000000"); // "ABC"
    Bytes enc = h.encrypt(block);
    ASSERT_TRUE(out(pageCdb(0x6E, 9, ""), enc).good());
    ASSERT_TRUE(out(pageCdb(0x6D, 9, ""), enc).good());
    EXPECT_EQ(in(pageCdb(0x63, 9), 512).senseCode(), sense::kNotAuthorized);
    EXPECT_TRUE(in(pageCdb(0x63, 9, "ABC"), 512).good());
    EXPECT_EQ(out(pageCdb(0x60, 9, ""), Bytes(512, 0)).senseCode(), sense::kNotAuthorized)
        << "a page under a foreign code refuses raw writes";

    ASSERT_TRUE(out(pageCdb(0x6E, 9, ""), enc).good());
    EXPECT_EQ(out(pageCdb(0x6D, 10, ""), enc).senseCode(), sense::kNotAuthorized)
        << "confirm of another page";
}

TEST_F(DriveFixture, DrivePreparedWithoutPasswordCarriesTheTemporaryPassword)
{
    kxra::test::TempDir other;
    CreateOptions o;
    o.serial = "NOPASSWORD";
    std::string error;
    ASSERT_TRUE(createDrive(other / "d", o, &error)) << error;
    auto s = loadState(DrivePaths { other / "d" }, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->areas[0].password, kTemporaryPassword);
    EXPECT_NE(s->areas[0].protectWord, 0u);
    EXPECT_EQ(s->pages[1].data[192], 2);
    EXPECT_EQ(s->pages[5].data[192], 2);
}

} // namespace
} // namespace kxra::vdrive::test
