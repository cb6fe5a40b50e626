// Session and area command blocks: a byte the command does not name must be zero, or
// the drive refuses the block (invalid field in the command block) and changes nothing.

#include "vdrive_fixture.h"

namespace kxra::vdrive::test {
namespace {

struct ReservedCase {
    const char* name;
    std::uint8_t op;
    std::size_t byte; // the reserved byte set to 1
    DataDirection direction;
    std::size_t length;
};

const ReservedCase kReserved[] = {
    { "SessionStartByte2", 0x80, 2, DataDirection::Out, 0 },
    { "SessionStartByte4", 0x80, 4, DataDirection::Out, 0 },
    { "DriveKeyByte3", 0x81, 3, DataDirection::In, 128 },
    { "DriveKeyByte11", 0x81, 11, DataDirection::In, 128 },
    { "SetPurposeByte5", 0x8B, 5, DataDirection::None, 0 },
    { "GetPurposeByte2", 0x8A, 2, DataDirection::In, 8 },
    { "CloseByte7", 0x89, 7, DataDirection::None, 0 },
    { "AreaStatusByte4", 0xA0, 4, DataDirection::In, 16 },
    { "AreaStatusByte11", 0xA0, 11, DataDirection::In, 16 },
    { "CloseAreaByte5", 0xA5, 5, DataDirection::Out, 0 },
    { "OpenAreaByte6", 0xA2, 6, DataDirection::Out, 20 },
    { "NtuOpenByte9", 0xA4, 9, DataDirection::Out, 16 },
    { "ChangePasswordByte4", 0xA6, 4, DataDirection::Out, 32 },
};

class ReservedBytes : public DriveFixture, public ::testing::WithParamInterface<ReservedCase> { };

TEST_P(ReservedBytes, ANonZeroReservedByteIsRefused)
{
    const ReservedCase& c = GetParam();
    Bytes cdb = vendorCdb(c.op, 0, c.op == 0x80 ? 1 : 0, c.op == 0x8A || c.op == 0x8B ? 3 : 0);
    // The same block with every reserved byte zero is taken (or refused for its order only).
    const std::string before = serializeState(state());
    cdb[c.byte] = 1;
    const Exchange e = send(1, cdb, c.direction, Bytes(c.direction == DataDirection::Out ? c.length : 0, 0),
        c.direction == DataDirection::In ? c.length : 0);
    ASSERT_FALSE(e.good());
    EXPECT_EQ(e.senseCode(), sense::kInvalidFieldInCdb);
    EXPECT_EQ(serializeState(state()), before);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReservedBytes, ::testing::ValuesIn(kReserved),
    [](const ::testing::TestParamInfo<ReservedCase>& info) { return std::string(info.param.name); });

TEST_F(DriveFixture, CleanSessionAndAreaBlocksAreTaken)
{
    EXPECT_TRUE(out(vendorCdb(0x80, 0, 1), {}).good());
    EXPECT_TRUE(in(vendorCdb(0x81), 128).good());
    EXPECT_TRUE(in(vendorCdb(0xA0, 0, 1), 16).good());
}

} // namespace
} // namespace kxra::vdrive::test
