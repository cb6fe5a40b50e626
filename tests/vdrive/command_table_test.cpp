// Every command of the command table, answered to fixed bytes on a freshly created
// drive (area 0 closed, area 1 write-protected, no session).

#include "vdrive_fixture.h"

namespace kxra::vdrive::test {
namespace {

struct Case {
    const char* name;
    int unit;
    const char* cdb;
    DataDirection dir;
    const char* out; // hex of the data sent (Out)
    std::size_t inLength;
    Sense sense; // {0,0,0}: GOOD expected
    std::size_t at; // where the expected reply bytes start
    const char* reply; // hex expected at `at` ("" = not checked)
};

const Sense kGood {};
const DataDirection In = DataDirection::In, Out = DataDirection::Out, None = DataDirection::None;

const Case kCases[] = {
    { "InquiryRezeForm", 1, "12 00 00 00 2C 00", In, "", 44, kGood, 0, "0080020227000000 4b65737472656c20" },
    { "InquiryVendorBytes", 1, "12 00 00 00 2C 00", In, "", 44, kGood, 32, "312e3030 52455a4531323334" },
    { "InquiryVitalPagesRefused", 1, "12 01 00 00 2C 00", In, "", 44, sense::kInvalidFieldInCdb, 0, "" },
    { "TestUnitReadyManagement", 1, "00 00 00 00 00 00", None, "", 0, kGood, 0, "" },
    { "TestUnitReadyLockedUser", 0, "00 00 00 00 00 00", None, "", 0, sense::kMediumNotPresent, 0, "" },
    { "ReadLockedUser", 0, "28 00 00000000 00 0001 00 00 00", In, "", 512, sense::kMediumNotPresent, 0, "" },
    { "ReadManagement", 1, "28 00 00000000 00 0001 00 00 00", In, "", 512, kGood, 0, "0000000000000000" },
    { "ReadPastEnd", 1, "28 00 00007fff 00 0002 00 00 00", In, "", 1024, sense::kLbaOutOfRange, 0, "" },
    { "ReadLengthMismatch", 1, "28 00 00000000 00 0002 00 00 00", In, "", 512, sense::kInvalidFieldInCdb, 0,
        "" },
    { "WriteProtectedManagement", 1, "2A 00 00000000 00 0001 00 00 00", Out, "", 512, sense::kWriteProtected,
        0, "" },
    { "InfoBlockSignature", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 196,
        "5068497 34f6e" },
    { "InfoBlockIds", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 8, "584b3d01" },
    { "InfoBlockSerial", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 96,
        "2203 5400 4500 5300 5400" },
    { "InfoBlockController", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 382,
        "2230 00 01" },
    { "InfoBlockUserUnitIndex", 0, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 382,
        "2230 00 00" },
    { "InfoBlockBoundAndLink", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 528, kGood, 204, "01" },
    { "InfoBlockWithoutMarker", 1, "06 05 00 00 00 00 00 00 00 00 00 00", In, "", 528,
        sense::kInvalidFieldInCdb, 0, "" },
    { "InfoBlockShortBuffer", 1, "06 05 00 00 00 00 00 00 80 00 00 00", In, "", 527,
        sense::kInvalidFieldInCdb, 0, "" },
    { "InfoBlockHidForm", 1, "FF 04 01 00 00 00 00 00 80 00 00 00", In, "", 512, kGood, 196,
        "5068497 34f6e" },
    { "ReadBlock8", 1, "FF 00 00 08 00 00 02 00 00 02 00 00", In, "", 512, kGood, 0, "080000000000 01" },
    { "ReadBlockLengthZero", 1, "FF 00 00 08 00 00 00 00 00 02 00 00", In, "", 512, sense::kInvalidFieldInCdb,
        0, "" },
    { "ReadBlockTooLong", 1, "FF 00 00 08 00 01 00 01 00 02 00 00", In, "", 65537, sense::kInvalidFieldInCdb,
        0, "" },
    { "LunRefresh", 1, "FF 00 01 00 00 00 00 00 00 00 00 00", None, "", 0, kGood, 0, "" },
    { "LunRefreshBadUnit", 1, "FF 00 01 02 00 00 00 00 00 00 00 00", None, "", 0, sense::kInvalidFieldInCdb,
        0, "" },
    { "VersionBlockForm2", 1, "FF 03 01 00 00 00 00 00 00 00 00 00", In, "", 62, kGood, 50,
        "20202020 52455a4531323334" },
    { "VersionBlockText", 1, "FF 03 01 00 00 00 00 00 00 00 00 00", In, "", 62, kGood, 0, "312e30" },
    { "VersionBlockWrongDirection", 1, "FF 03 01 00 00 00 00 00 00 00 00 00", Out, "00", 0,
        sense::kInvalidFieldInCdb, 0, "" },
    { "AreaTable", 1, "FF 21 00 00 02 00 00 00 00 00 00 00", In, "", 512, kGood, 0,
        "02 0200 0000 00000200 0201 0100 00800000 00" },
    { "AreaTableFromUserUnit", 0, "FF 21 00 00 02 00 00 00 00 00 00 00", In, "", 512, kGood, 0, "02 0200" },
    { "SetAreaAttributes", 1, "FF 25 00 00 00 00 00 00 00 00 00 00", Out, "01020000", 0, kGood, 0, "" },
    { "SetAreaAttributesBadKind", 1, "FF 25 00 00 00 00 00 00 00 00 00 00", Out, "01030000", 0,
        sense::kInvalidFieldInData, 0, "" },
    { "SetAreaAttributesBadArea", 1, "FF 25 00 00 00 00 00 00 00 00 00 00", Out, "02020000", 0,
        sense::kInvalidFieldInData, 0, "" },
    { "ReadPage3", 1, "FF 63 00 03 00 514d383634 00 00", In, "", 512, kGood, 0, "0a 00 00000000 01" },
    { "ReadPageWrongCode", 1, "FF 63 00 03 00 514d383635 00 00", In, "", 512, sense::kNotAuthorized, 0, "" },
    { "ReadPage16", 1, "FF 63 00 10 00 514d383634 00 00", In, "", 512, sense::kInvalidFieldInCdb, 0, "" },
    { "ReadPageShortBuffer", 1, "FF 63 00 03 00 514d383634 00 00", In, "", 511, sense::kInvalidFieldInCdb, 0,
        "" },
    { "WritePageWrongCode", 1, "FF 62 00 03 00 514d383635 00 00", Out, "", 512, sense::kNotAuthorized, 0,
        "" },
    { "ReadPageRaw", 1, "FF 61 00 03 00 00000000 000000", In, "", 512, kGood, 0, "0a" },
    { "WritePageRaw", 1, "FF 60 00 0e 00 00000000 000000", Out, "", 512, kGood, 0, "" },
    { "PageInitStart", 1, "FF 64 00 03 00 514d383634 00 00", None, "", 0, kGood, 0, "" },
    { "PageInitFinishWithoutStart", 1, "FF 65 00 03 00 514d383634 00 00", None, "", 0, sense::kSequenceError,
        0, "" },
    { "PageInitWrongCode", 1, "FF 64 00 03 00 514d383600 00 00", None, "", 0, sense::kNotAuthorized, 0, "" },
    { "PageResetPage0", 1, "FF 69 00 00 00 00 00 00 00 00 00 00", None, "", 0, sense::kInvalidFieldInCdb, 0,
        "" },
    { "PageReset", 1, "FF 69 00 0e 00 00 00 00 00 00 00 00", None, "", 0, kGood, 0, "" },
    { "PageCodeSetWithoutSession", 1, "FF 6E 00 03 00 00 00 00 00 00 00 00", Out, "", 16,
        sense::kSequenceError, 0, "" },
    { "PageCodeConfirmWithoutSession", 1, "FF 6D 00 03 00 00 00 00 00 00 00 00", Out, "", 16,
        sense::kSequenceError, 0, "" },
    { "AreaStatus0", 1, "FF A0 00 00 00 00 00 00 00 00 00 00", In, "", 16, kGood, 0,
        "01000000 01010000 00000000 00000000" },
    // The unguarded management area is visible: word 2 = 2.
    { "AreaStatus1", 1, "FF A0 00 01 00 00 00 00 00 00 00 00", In, "", 16, kGood, 0,
        "02000000 00000000 02000000 00000000" },
    { "AreaStatusBadArea", 1, "FF A0 00 02 00 00 00 00 00 00 00 00", In, "", 16, sense::kInvalidFieldInCdb, 0,
        "" },
    { "OpenAreaWithoutSession", 0, "FF A2 00 00 00 00 00 00 00 00 00 00", Out, "", 20, sense::kSequenceError,
        0, "" },
    { "NtuOpenWithoutSession", 1, "FF A4 00 00 00 00 00 00 00 00 00 00", Out, "", 16, sense::kSequenceError,
        0, "" },
    { "NtuOpenShortPayload", 1, "FF A4 00 00 00 00 00 00 00 00 00 00", Out, "", 15, sense::kInvalidFieldInCdb,
        0, "" },
    { "CloseArea", 1, "FF A5 00 00 00 00 00 00 00 00 00 00", Out, "", 0, kGood, 0, "" },
    { "ChangePasswordWithoutSession", 1, "FF A6 00 00 00 00 00 00 00 00 00 00", Out, "", 32,
        sense::kSequenceError, 0, "" },
    { "SessionKeyWithoutStart", 1, "FF 81 00 00 00 00 00 00 00 00 00 00", In, "", 128, sense::kSequenceError,
        0, "" },
    { "SessionStartNeedsMarker", 1, "FF 80 00 00 00 00 00 00 00 00 00 00", Out, "", 0,
        sense::kInvalidFieldInCdb, 0, "" },
    { "SessionStart", 1, "FF 80 00 01 00 00 00 00 00 00 00 00", Out, "", 0, kGood, 0, "" },
    { "SessionClose", 1, "FF 89 00 00 00 00 00 00 00 00 00 00", None, "", 0, kGood, 0, "" },
    { "UnknownVendorOpcode", 1, "FF 99 00 00 00 00 00 00 00 00 00 00", None, "", 0, sense::kInvalidOpcode, 0,
        "" },
    { "UnknownStandardOpcode", 1, "3B 00 00 00 00 00 00 00 00 00", None, "", 0, sense::kInvalidOpcode, 0,
        "" },
    { "ReadCapacityManagement", 1, "25 00 00000000 00 00 00 00", In, "", 8, kGood, 0, "00007fff 00000200" },
    { "ReadCapacityLockedUser", 0, "25 00 00000000 00 00 00 00", In, "", 8, sense::kMediumNotPresent, 0, "" },
    { "ModeSenseWriteProtectedManagement", 1, "1A 00 3F 00 04 00", In, "", 4, kGood, 0, "03008000" },
    { "ModeSenseLockedUser", 0, "1A 00 3F 00 04 00", In, "", 4, sense::kMediumNotPresent, 0, "" },
    { "ModeSenseUnknownPage", 1, "1A 00 08 00 04 00", In, "", 4, sense::kInvalidFieldInCdb, 0, "" },
    { "StartStopUnit", 1, "1B 00 00 00 02 00", None, "", 0, kGood, 0, "" },
    { "PreventAllowMediumRemoval", 0, "1E 00 00 00 01 00", None, "", 0, kGood, 0, "" },
    { "SynchronizeCache", 0, "35 00 00000000 00 0000 00", None, "", 0, kGood, 0, "" },
    { "ShortVendorBlock", 1, "FF 63 00 03 00 00", In, "", 512, sense::kInvalidFieldInCdb, 0, "" },
};

class CommandTable : public DriveFixture, public ::testing::WithParamInterface<Case> { };

TEST_P(CommandTable, AnswersWithFixedBytes)
{
    const Case& c = GetParam();
    Bytes out = c.dir == Out ? hexBytes(c.out) : Bytes {};
    if (c.dir == Out && out.empty() && c.inLength > 0)
        out.assign(c.inLength, 0); // a zero payload of the given length
    Exchange e = send(c.unit, hexBytes(c.cdb), c.dir, out, c.dir == In ? c.inLength : 0);
    ASSERT_EQ(e.outcome.openError, 0);
    if (c.sense == kGood) {
        ASSERT_EQ(e.outcome.status, 0)
            << "sense " << int(e.senseCode().key) << "/" << std::hex << int(e.senseCode().asc);
    } else {
        ASSERT_EQ(e.outcome.status, 2);
        EXPECT_EQ(e.outcome.senseLength, 18);
        EXPECT_EQ(e.outcome.sense[0], 0x70);
        EXPECT_EQ(e.senseCode(), c.sense)
            << std::hex << int(e.senseCode().key) << "/" << int(e.senseCode().asc);
    }
    Bytes expected = hexBytes(c.reply);
    ASSERT_LE(c.at + expected.size(), e.data.size());
    EXPECT_EQ(Bytes(e.data.begin() + static_cast<long>(c.at),
                  e.data.begin() + static_cast<long>(c.at + expected.size())),
        expected);
}

INSTANTIATE_TEST_SUITE_P(Drive, CommandTable, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(DriveFixture, VersionAndInquiryOfTheFirstForm)
{
    auto s = state();
    s.idForm = 1;
    ASSERT_TRUE(saveState(paths(), s, nullptr));
    Exchange inquiry = in(hexBytes("12 00 00 00 2C 00"), 44);
    EXPECT_EQ(
        Bytes(inquiry.data.begin() + 32, inquiry.data.begin() + 44), hexBytes("504d4150 0000000000000000"));
    Exchange version = in(vendorCdb(0x03, 0x01), 62);
    EXPECT_EQ(Bytes(version.data.begin(), version.data.begin() + 3), hexBytes("312e30"));
    EXPECT_EQ(Bytes(version.data.begin() + 50, version.data.begin() + 54), Bytes(4, 0));
}

TEST_F(DriveFixture, RawWriteNeedsInitialisationBeforeCodedAccess)
{
    Bytes zero(512, 0);
    ASSERT_TRUE(out(pageCdb(0x60, 4, ""), zero).good());
    EXPECT_EQ(in(pageCdb(0x63, 4), 512).senseCode(), sense::kPageNotReady);
    ASSERT_TRUE(none(pageCdb(0x64, 4)).good());
    ASSERT_TRUE(none(pageCdb(0x65, 4)).good());
    Exchange read = in(pageCdb(0x63, 4), 512);
    ASSERT_TRUE(read.good());
    EXPECT_EQ(read.data, zero);
}

} // namespace
} // namespace kxra::vdrive::test
