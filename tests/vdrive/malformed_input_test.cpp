// Malformed command blocks, wrong lengths and directions: always GOOD or a CHECK
// CONDITION with sense data, never a crash (run under the sanitizers in CI).

#include "vdrive_fixture.h"

#include <random>

namespace kxra::vdrive::test {
namespace {

TEST_F(DriveFixture, RandomCommandBlocksAreAnsweredOrRefused)
{
    std::mt19937 rng(12345);
    DriveState s = state();
    Controller controller(s, paths());
    const std::uint8_t opcodes[] = { 0x00, 0x06, 0x12, 0x28, 0x2A, 0xFF, 0x1B, 0x03 };
    for (int i = 0; i < 4000; ++i) {
        Bytes cdb(rng() % 17, 0);
        for (auto& b : cdb)
            b = static_cast<std::uint8_t>(rng());
        if (!cdb.empty())
            cdb[0] = opcodes[rng() % sizeof opcodes];
        if (cdb.size() > 1 && cdb[0] == 0xFF && rng() % 2)
            cdb[1] = static_cast<std::uint8_t>(0x80 + rng() % 12); // session steps out of order
        if (cdb.size() > 3 && rng() % 2)
            cdb[3] = static_cast<std::uint8_t>(rng() % 3);
        if (cdb.size() > 8 && (cdb[0] == 0x28 || cdb[0] == 0x2A)) {
            cdb[7] = 0; // keep transfers small
            cdb[8] = static_cast<std::uint8_t>(rng() % 3);
        }
        auto dir = static_cast<DataDirection>(rng() % 3);
        std::size_t length
            = std::vector<std::size_t> { 0, 1, 15, 16, 20, 32, 62, 64, 128, 511, 512, 528, 1024 }[rng() % 13];
        Bytes out(dir == DataDirection::Out ? length : 0, 0xAB);
        CommandReply r = controller.execute(
            static_cast<int>(rng() % 3) - 1, cdb, dir, out, dir == DataDirection::In ? length : 0);
        ASSERT_TRUE(r.status == 0 || r.status == 2);
        if (r.status == 2) {
            EXPECT_NE(r.senseCode.key, 0);
        } else if (dir == DataDirection::In) {
            EXPECT_LE(r.data.size(), length);
        }
    }
}

} // namespace
} // namespace kxra::vdrive::test
