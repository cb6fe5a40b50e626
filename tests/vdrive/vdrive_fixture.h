#pragma once

// A virtual drive plugged into a bus in a temporary folder, and a small host-side
// driver of the secure session written with Crypto++ from the protocol alone.

#include "support/temp_dir.h"
#include "vdrive/bytes.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <cryptopp/aes.h>
#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kxra::vdrive::test {

using Bytes = std::vector<std::uint8_t>;
using platform::DataDirection;

inline Bytes fromHexOrDie(const std::string& hex)
{
    auto b = fromHex(hex);
    EXPECT_TRUE(b.has_value()) << hex;
    return b ? *b : Bytes {};
}

inline Bytes hexBytes(const std::string& hex)
{
    std::string clean;
    for (char c : hex)
        if (c != ' ')
            clean.push_back(c);
    return fromHexOrDie(clean);
}

struct Exchange {
    platform::ScsiOutcome outcome;
    Bytes data;
    bool good() const { return outcome.openError == 0 && outcome.hostStatus == 0 && outcome.status == 0; }
    Sense senseCode() const
    {
        return { static_cast<std::uint8_t>(outcome.sense[2] & 0x0F), outcome.sense[12], outcome.sense[13] };
    }
};

class DriveFixture : public ::testing::Test {
protected:
    void SetUp() override { makeDrive({}); }

    void makeDrive(CreateOptions options)
    {
        if (options.serial.empty())
            options.serial = "TESTSERIAL000001";
        if (!options.initialPassword)
            options.initialPassword = std::string("Secret1");
        std::string error;
        ASSERT_TRUE(createDrive(m_dir / "drive", options, &error)) << error;
        ASSERT_TRUE(plugDrive(paths(), m_dir / "bus", false, &error)) << error;
        m_bus = std::make_unique<VirtualDeviceBus>(m_dir / "bus");
    }

    DrivePaths paths() const { return DrivePaths { m_dir / "drive" }; }
    std::string unit(int n) const { return "vbus:TESTSERIAL000001:" + std::to_string(n); }
    DriveState state() const
    {
        std::string error;
        auto s = loadState(paths(), &error);
        EXPECT_TRUE(s) << error;
        return s ? *s : DriveState {};
    }

    Exchange send(
        int unitIndex, const Bytes& cdb, DataDirection dir, Bytes data = {}, std::size_t inLength = 0)
    {
        Exchange e;
        if (dir == DataDirection::In)
            data.assign(inLength, 0);
        e.outcome = m_bus->scsiCommand(unit(unitIndex), cdb, dir, data, 10000);
        e.data = data;
        return e;
    }
    Exchange in(const Bytes& cdb, std::size_t length, int unitIndex = 1)
    {
        return send(unitIndex, cdb, DataDirection::In, {}, length);
    }
    Exchange out(const Bytes& cdb, const Bytes& data, int unitIndex = 1)
    {
        return send(unitIndex, cdb, DataDirection::Out, data);
    }
    Exchange none(const Bytes& cdb, int unitIndex = 1) { return send(unitIndex, cdb, DataDirection::None); }

    kxra::test::TempDir m_dir;
    std::unique_ptr<VirtualDeviceBus> m_bus;
};

inline Bytes vendorCdb(std::uint8_t op, std::uint8_t b2 = 0, std::uint8_t b3 = 0, std::uint8_t b4 = 0)
{
    Bytes c(12, 0);
    c[0] = 0xFF;
    c[1] = op;
    c[2] = b2;
    c[3] = b3;
    c[4] = b4;
    return c;
}

inline Bytes pageCdb(std::uint8_t op, int page, const std::string& code = "QM864")
{
    Bytes c = vendorCdb(op, 0, static_cast<std::uint8_t>(page), static_cast<std::uint8_t>(page >> 8));
    for (std::size_t i = 0; i < code.size() && i < 6; ++i)
        c[5 + i] = static_cast<std::uint8_t>(code[i]);
    return c;
}

// The host's side of the session: fresh key, challenge, proof check, answer, key share.
class HostSession {
public:
    using Big = std::array<std::uint8_t, 64>;
    using Send = std::function<Exchange(
        const Bytes& cdb, DataDirection dir, const Bytes& out, std::size_t inLength)>;

    explicit HostSession(Send send)
        : m_send(std::move(send))
    {
    }

    static CryptoPP::Integer fromLe(const std::uint8_t* p)
    {
        Big be {};
        std::reverse_copy(p, p + 64, be.begin());
        return CryptoPP::Integer(be.data(), be.size());
    }
    static Bytes toLe(const CryptoPP::Integer& v)
    {
        Bytes out(64, 0);
        v.Encode(out.data(), 64);
        std::reverse(out.begin(), out.end());
        return out;
    }
    static void clamp(Bytes& v, const Bytes& n)
    {
        for (int i = 63; i >= 0; --i) {
            if (n[i] == 0) {
                v[i] = 0;
                continue;
            }
            v[i] = static_cast<std::uint8_t>(n[i] - 1);
            return;
        }
    }

    // Runs the steps up to `lastStep` (0x80..0x8A as in the order of the exchange);
    // returns the first failing exchange, or a good one.
    Exchange run(int purposeType, int purposeValue, bool wrongAnswer = false)
    {
        CryptoPP::AutoSeededRandomPool rng;
        CryptoPP::InvertibleRSAFunction host;
        host.Initialize(rng, 512, CryptoPP::Integer(65537));
        Bytes nh = toLe(host.GetModulus()), eh = toLe(host.GetPublicExponent());
        Bytes m(64), r2(64, 0);
        rng.GenerateBlock(m.data(), 64);
        for (int i = 0; i < 32; i += 2)
            r2[i] = static_cast<std::uint8_t>(rng.GenerateByte());

        Exchange e = m_send(vendorCdb(0x80, 0, 1), DataDirection::Out, {}, 0);
        if (!e.good())
            return e;
        e = m_send(vendorCdb(0x81), DataDirection::In, {}, 128);
        if (!e.good())
            return e;
        Bytes nd(e.data.begin(), e.data.begin() + 64), ed(e.data.begin() + 64, e.data.begin() + 128);
        clamp(m, nd);
        clamp(r2, nd);
        CryptoPP::Integer Nd = fromLe(nd.data()), Ed = fromLe(ed.data());
        Bytes hostKey = nh;
        hostKey.insert(hostKey.end(), eh.begin(), eh.end());
        if (!(e = m_send(vendorCdb(0x82), DataDirection::Out, hostKey, 0)).good())
            return e;
        if (!(e = m_send(vendorCdb(0x83), DataDirection::Out, m, 0)).good())
            return e;
        if (!(e = m_send(vendorCdb(0x84), DataDirection::In, {}, 64)).good())
            return e;
        proofOk = toLe(a_exp_b_mod_c(fromLe(e.data.data()), Ed, Nd)) == m;
        if (!(e = m_send(vendorCdb(0x85), DataDirection::In, {}, 64)).good())
            return e;
        Bytes x = toLe(host.CalculateInverse(rng, fromLe(e.data.data())));
        if (wrongAnswer)
            x[0] ^= 1;
        if (!(e = m_send(vendorCdb(0x86), DataDirection::Out, x, 0)).good())
            return e;
        Bytes y = toLe(a_exp_b_mod_c(fromLe(r2.data()), Ed, Nd));
        if (!(e = m_send(vendorCdb(0x87), DataDirection::Out, y, 0)).good())
            return e;
        if (!(e = m_send(vendorCdb(0x88), DataDirection::In, {}, 64)).good())
            return e;
        Bytes z = toLe(host.CalculateInverse(rng, fromLe(e.data.data())));
        for (int i = 0; i < 16; ++i)
            key[i] = static_cast<std::uint8_t>(z[i] ^ r2[i]);
        if (purposeType >= 2 && purposeType <= 4) {
            auto p = static_cast<std::uint8_t>(purposeValue);
            auto t = static_cast<std::uint8_t>(purposeType);
            if (!(e = m_send(vendorCdb(0x8B, 0, p, t), DataDirection::None, {}, 0)).good())
                return e;
            if (!(e = m_send(vendorCdb(0x8A, 0, p, t), DataDirection::In, {}, 8)).good())
                return e;
            purposeEcho = e.data[0];
        }
        return e;
    }

    Bytes encrypt(const Bytes& plain) const
    {
        CryptoPP::AES::Encryption aes(key.data(), 16);
        Bytes out(plain.size());
        for (std::size_t i = 0; i + 16 <= plain.size(); i += 16)
            aes.ProcessBlock(plain.data() + i, out.data() + i);
        return out;
    }

    std::array<std::uint8_t, 16> key {};
    bool proofOk = false;
    int purposeEcho = -1;

private:
    Send m_send;
};

inline Bytes password16(const std::string& text)
{
    Bytes b(16, 0);
    std::copy(
        text.begin(), text.begin() + static_cast<long>(std::min<std::size_t>(16, text.size())), b.begin());
    return b;
}

} // namespace kxra::vdrive::test
