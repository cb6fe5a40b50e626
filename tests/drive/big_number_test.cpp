#include <gtest/gtest.h>

#include <algorithm>

#include "drive/big_number.h"
#include "test_hex.h"

namespace kxra::drive {
namespace {

// A hexadecimal number (most significant digit first) as a 64-byte little-endian big number.
BigNumber number(std::string_view hex)
{
    std::string padded(hex);
    if (padded.size() % 2)
        padded.insert(padded.begin(), '0');
    auto bigEndian = test::fromHex(padded);
    BigNumber value {};
    std::reverse_copy(bigEndian.begin(), bigEndian.end(), value.begin());
    return value;
}

struct PowCase {
    const char* name;
    const char* base;
    const char* exponent;
    const char* modulus;
    const char* expected;
};

// Expected values computed independently with Python's built-in pow(b, e, m) on operands drawn
// by random.Random(20240517).
const PowCase kPowCases[] = {
    { "random odd 512-bit modulus 1",
        "e0ca4cafd1c3fe2366a63dc90634e557b9e706233dc4f04986678113e5c34d95eb8c61a7fd780c113da560c96dce283c32f1"
        "9e392eb7b2a04964d17e1af68eac",
        "6d87c2f518e2b4e1b019462852d5a13ea8f0b172e9386481cc2241c6f6556e139a12618af70adee395f7cfd8c5dea7ac5553"
        "032028c26236161433c58ae8ca3c",
        "cf4c6d0c7ab41ddde4aa34f9f1e0aa9330dbd75fc8ff42efc3d17d2da8cb6dde685a5049909c54494e5d85c11a2ba95e15a2"
        "28c51d0cf343158f11d329619b27",
        "832aec1f01b6e7d314942bdc42af0b366ab935b68ed1c20f63a7b89098a89f6eb2d1c47bc0edc96277756f3ebd8826ec5126"
        "62fee229a24b68d7e3f23e3535d7" },
    { "random odd 512-bit modulus 2",
        "f332c14bbba5e2e6658fdfe1d0936d0cdc6d44dd540bbaa827e5b61694f38e87f057dca04a9a0c873a6c6bf00578e7925ab3"
        "6abdaf5b731c095c0c358d22b4fd",
        "339fc0bdc57b4db16c27da4b0bdb952b33347dea495f14e57adeff50e2d41af9b6055e103084d3d8db29f0e01f06d95e47ae"
        "2fb795964bae0398df618da81026",
        "c93f37cd3fc07dff3f526e5e77a96540f7457d830d202193fb4eb8bdf92c2644abe12fde8527815897b685215a39121b6cf8"
        "55df0400988581460aea9a5d2155",
        "15f83b9a1c97b3236b8d8cee69f008cf7071df27449ef908a443362d61c11d05f28b0456a6f7441d569a02fd2d060061c7c5"
        "6c9a7431083f55a1c931412a02f6" },
    { "random odd 512-bit modulus 3",
        "8d7fc39c71708397ac8fc39f32d19693b3a662b8202d034d28a186cdd047722d533aeaba6fccf4af8dd01d74ab326664de5f"
        "e1e8df7dbaa1a12979f860ba6c1d",
        "61bfe5bdfe28734fd5216fd18afafc0b6f083d5733d84492a36635efe2c176a5eda8b468ec617584e28be7dbb8845b8d672e"
        "75688d170d1156aca3314dfbab7f",
        "a5cdb33daf0cbf89f347d505246160d88798c9c39932493379bf9c35dfb7e62364ed43056ec77ceac8d0a88b63106d31a5f9"
        "d84452871ed9cead80b772efcdcd",
        "3929baca6ceadd0fd012b3ec40a241d71d802ec5996e9c25dedcdd4906dd4950f3d3dfb751880d1770b4d385f276dff0dc2d"
        "5fdf84e9637eba4a5e89d91c2ae" },
    { "random odd 512-bit modulus 4",
        "b772d55a9a1636081539f90c5c8b4cb5e8fa402988f83b192c1f9cbf58120d4abfe76970af756a1b220641d11f3812f00980"
        "1a16e681c6edb790ae167d543576",
        "58045f8b801e2775369f1a04199550f43735c053193b5b5abbd278975196b408076ab7d44e59939e7f4603027ea5063901e4"
        "4b62b9985b872002936dcd42e881",
        "85b89670fb62be3ef59a9c759b79f6e6bfc1725da0566361fe0820fde359fe8baa267008901db52d4362621afcbadc54fbe3"
        "21b45eac0bb3725c7b73895e095d",
        "193c123574a040278effc2989b8f063ff1d5ee81a8e0f396ffcaef08f9712bc2e04af8bb42693e96814f4c29a4bb62aa0d99"
        "0e2241c191853763335908b256d7" },
    { "random odd 512-bit modulus 5",
        "40873a24d99510cf1f2fb1afc160a6cbaa1bdcc1da16cf2220b537b6fb3b6bb78ee4f9e83fae06a782feccbd020e5bd6acf8"
        "0a6040d65744a6b8d9cdfd52e6ef",
        "be783d8ea866498a1efe5038682b7e5992332c47143c4d4c5c4a6ad93a645d65893543de1c73c0e903858ee158614360f25f"
        "6e2bcf0dbed7902b9c0b5f1c9179",
        "e2fe07f9f98e320d7b3696bc5ee219b8277d2b27fd557a5f125c27bce6bee5d25d46a51d801cd458acc2c8f002d58cca2353"
        "a46a45bb422f173e099a8bb2f051",
        "928b2cd94bd765258a18244437bdc2c390e63e61d95b56867f5900c5a03de43d192da9d719402d59b46162103112e6030100"
        "086b44d3d1fc47afe899e6273fce" },
    { "random odd 512-bit modulus 6",
        "12cf9731438a99d5ca7e0806c4e61fb9e20a4f2e53cafb393121ebac4ea1c8441a99f9a38a197629a81016dfa9d039f25cba"
        "b960b90f3b23493a39cc88cec070",
        "572cafcd8c16c27075232daececbc3d19fe17d4d0dc59b92aa0f422fa6dda7500b541928ddec56515f61a50b118c24f977b5"
        "4877ee372edbda25141b4910b0a",
        "800ed20e140627a0f0be1515dd7474d1354ca09896a8ba48ec2d17162af5593434414dfa946cfc8f14682d8af7b5e5d38665"
        "1bbba56467f0655567feffb6e8ed",
        "409767a504d5be5784d92d53694c8b2aa2ece38894466c7e4bb171efd07c305b73ff48b3af7d4f6e6cac30c76dec2bb11b25"
        "d73b7ab8054559626ae96ab74339" },
    { "even modulus",
        "7c116d43d250b2ed18c8dfe22f137ddcec28f0a879cb220cd7c6795648f55526f866ab8116119ed64878ddc86672c4da4e0b"
        "f40cb4e238cde0de9bcfeb7f4ca1",
        "1e6905bc7c82633feece87ddbd246199d81f3dffbec3a23c676335583dbfa3a8b88d703e186c3e6b6e5197651f1a51a2f0ed"
        "929c85b9320084d6d8003514afb2",
        "fe340748fdf654542cd5a1b266906b022c8081511db976e3c3295aa3384fe417dce7d0140a4e23db8f34b72807dc8d8fc8a2"
        "caca62cb35afd516ea077b2f2d60",
        "c48eafa5acc51a58b9b857b2a839997e538afee370ee5af31986bfe2dfeefa6ba433ab94b59909bc81ff0486b2cc7eeb0383"
        "7d7f245d2d86f515f49aabd8f321" },
    { "base above a short modulus",
        "785328f45c754b4fc2c91afcb8d8667dbe832eebbc37aefa157fe9ad4b948d5071227ef0d374b527c6b698a56019fd378874"
        "ebf24c193a0a0e3d74359aefb6c9",
        "b5907cf76cf59131", "c244c72491f6394d5ff5d61f771a9ab9cd1bed82c8273138e7",
        "7be42851303d0cb7e7bf950b3e23fff24e40b2b1a037638de8" },
    { "exponent zero",
        "f2d189b483a6e3ce3079fbb253abc9e683b139733c07db4035e98003a22ae5996b404bf2a90296171b0b46a526eaec3e5bb7"
        "51d2b002d119de4c2f152cc9e37b",
        "0",
        "f96a1c523098f072dd588d5e3eb1b830aa1eef8c03871208182c328222fcc17aad4bb8b6ae607b2160659c23f5aa574b6265"
        "2846946cc8c94c093a3455e8d23b",
        "1" },
    { "base zero", "0", "92d8f95d4f92bd2a3067782b59ae19482c268f553db8cc25371314434c140695e67b24aaab4",
        "492ee29e8d23cc9acb8a1f6eb64f55af0534744b48a02cee18f268e8c8f5b3cdff4c5ff97972edc2f188d3d452a02f022541"
        "e7388d99a61313a7916031e08825",
        "0" },
    { "modulus one",
        "4b942727a526a3f4dfb169ddcf7e9729f1ad0ee10b6f67da7652c9988761627a4a8dc5a530d879ffff7fb781b7b0c337c253"
        "2bce8870cdf8180be00d8215bef2",
        "bb7cafdf32ef41f0070fba44ebc6a35c88e59df17a77d165679c420cc0308556c2aedeabe11c5b2cb9af157c3d336fd83e8c"
        "de45509c8d9b4425a732ca1be898",
        "1", "0" },
    { "textbook RSA 3233", "41", "11", "ca1", "ae6" },
};

TEST(ExpModRev, MatchesIndependentValues)
{
    for (const PowCase& c : kPowCases) {
        SCOPED_TRACE(c.name);
        BigNumber out;
        out.fill(0xCC);
        ASSERT_EQ(EXP_MOD_REV(number(c.base), number(c.exponent), number(c.modulus), out, true), ExpModOk);
        EXPECT_EQ(out, number(c.expected));
    }
}

// The session computes in place (a value replaced by its own power): out may be any input.
TEST(ExpModRev, OutMayBeAnInput)
{
    const PowCase& c = kPowCases[0];
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        BigNumber base = number(c.base), exponent = number(c.exponent), modulus = number(c.modulus);
        BigNumber& out = which == 0 ? base : which == 1 ? exponent : modulus;
        ASSERT_EQ(EXP_MOD_REV(base, exponent, modulus, out, true), ExpModOk);
        EXPECT_EQ(out, number(c.expected));
    }
}

TEST(ExpModRev, Failures)
{
    const BigNumber base = number("1234"), exponent = number("10001"), modulus = number("ca1");
    BigNumber out;
    out.fill(0xCC);
    const BigNumber untouched = out;

    EXPECT_EQ(EXP_MOD_REV(nullptr, exponent.data(), modulus.data(), out.data(), true), ExpModNullBuffer);
    EXPECT_EQ(EXP_MOD_REV(base.data(), nullptr, modulus.data(), out.data(), true), ExpModNullBuffer);
    EXPECT_EQ(EXP_MOD_REV(base.data(), exponent.data(), nullptr, out.data(), true), ExpModNullBuffer);
    EXPECT_EQ(EXP_MOD_REV(base.data(), exponent.data(), modulus.data(), nullptr, true), ExpModNullBuffer);
    EXPECT_EQ(out, untouched);

    // Before discovery found a drive: 255 and out untouched.
    EXPECT_EQ(EXP_MOD_REV(base, exponent, modulus, out, false), ExpModNoDrive);
    EXPECT_EQ(out, untouched);

    // A zero modulus: 170 and out cleared.
    EXPECT_EQ(EXP_MOD_REV(base, exponent, BigNumber {}, out, true), ExpModArithmetic);
    EXPECT_EQ(out, BigNumber {});
}

TEST(ClampBelow, Cases)
{
    struct Case {
        std::string name;
        std::string value;
        std::string modulus;
        bool ok;
        std::string expected; // most significant digit first
    };
    const std::string allFF(128, 'f');
    const Case cases[] = {
        // The top byte takes the modulus byte minus one, whatever it was.
        { "full-size modulus", allFF, "c1" + std::string(126, '0'), true, "c0" + std::string(126, 'f') },
        { "value already smaller still gets the top byte", "01", "c1" + std::string(126, '0'), true,
            "c0" + std::string(124, '0') + "01" },
        // A modulus with zero top bytes: the value takes zeros there.
        { "short modulus", allFF, "05ffff", true, "04ffff" },
        { "top modulus byte one", allFF, "01ffff", true, "00ffff" },
        { "zero modulus fails", "1234", "0", false, "1234" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BigNumber value = number(c.value);
        const BigNumber modulus = number(c.modulus);
        EXPECT_EQ(clampBelow(value, modulus), c.ok);
        EXPECT_EQ(value, number(c.expected));
        if (c.ok) {
            EXPECT_LT(compareLittleEndian(value, modulus), 0);
        }
    }
}

TEST(CompareLittleEndian, Cases)
{
    struct Case {
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        int sign;
    };
    const Case cases[] = {
        { {}, {}, 0 },
        { { 1, 2, 3 }, { 1, 2, 3 }, 0 },
        { { 0xFF, 0x00 }, { 0x00, 0x01 }, -1 }, // the high byte decides, not the first
        { { 0x00, 0x01 }, { 0xFF, 0x00 }, 1 },
        { { 5, 0, 0 }, { 5 }, 0 }, // the shorter one is zero-extended
        { { 5, 0, 1 }, { 5 }, 1 },
        { { 4 }, { 5, 0 }, -1 },
    };
    for (const Case& c : cases) {
        const int result = compareLittleEndian(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << test::toHex(c.a) << " vs " << test::toHex(c.b);
    }
}

} // namespace
} // namespace kxra::drive
