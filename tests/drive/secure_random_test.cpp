#include <gtest/gtest.h>

#include <array>
#include <set>

#include "drive/secure_random.h"

namespace kxra::drive {
namespace {

TEST(SecureRandom, BytesVaryAndRangesStayInside)
{
    std::array<std::uint8_t, 64> a {}, b {};
    ASSERT_TRUE(secureRandomBytes(a));
    ASSERT_TRUE(secureRandomBytes(b));
    EXPECT_NE(a, b);

    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        bool ok = false;
        const std::uint32_t value = secureRandomRange(10, 19, &ok);
        ASSERT_TRUE(ok);
        ASSERT_GE(value, 10u);
        ASSERT_LE(value, 19u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10u) << "both ends of the range are reachable";
    EXPECT_EQ(secureRandomRange(7, 7), 7u);
    EXPECT_EQ(secureRandomRange(9, 3), 9u);
}

} // namespace
} // namespace kxra::drive
