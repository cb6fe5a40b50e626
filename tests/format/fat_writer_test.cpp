// The FAT writer against a sector sink held in memory: every boot-sector field at its
// offset, labels, bad unit sizes, transfers, and a unit failing at its Nth write.

#include "format/fat/fat_sectors.h"
#include "format/fat/fat_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

using namespace kxra::format;

namespace {

// Keeps only the sectors that are not all zero, so a 64 GiB unit fits in memory.
class MemorySink : public FatSectorSink {
public:
    explicit MemorySink(uint64_t capacity)
        : m_capacity(capacity)
    {
    }

    int writeSectors(uint32_t lba, uint32_t count, const uint8_t* data) override
    {
        ++writes;
        if (writes == failAtWrite || (failFromWrite != 0 && writes >= failFromWrite))
            return kFailure;
        maxTransfer = std::max(maxTransfer, count);
        lowestLba = std::min<uint64_t>(lowestLba, lba);
        highestEnd = std::max<uint64_t>(highestEnd, uint64_t(lba) + count);
        for (uint32_t i = 0; i < count; ++i) {
            FatSector s;
            std::memcpy(s.data(), data + size_t(i) * kFatSectorBytes, kFatSectorBytes);
            if (std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; }))
                m_sectors.erase(lba + i);
            else
                m_sectors[lba + i] = s;
        }
        return 0;
    }

    int readSectors(uint32_t lba, uint32_t count, uint8_t* data) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            const FatSector s = sector(lba + i);
            std::memcpy(data + size_t(i) * kFatSectorBytes, s.data(), kFatSectorBytes);
        }
        return 0;
    }

    uint64_t capacitySectors() override { return m_capacity; }

    FatSector sector(uint64_t lba) const
    {
        const auto it = m_sectors.find(lba);
        return it == m_sectors.end() ? FatSector {} : it->second;
    }
    void put(uint64_t lba, const FatSector& s) { m_sectors[lba] = s; }
    size_t storedSectors() const { return m_sectors.size(); }

    static constexpr int kFailure = 0x0BAD;
    int writes = 0;
    int failAtWrite = 0; // this write fails once
    int failFromWrite = 0; // this and every later write fails
    uint32_t maxTransfer = 0;
    uint64_t lowestLba = UINT64_MAX;
    uint64_t highestEnd = 0;

private:
    uint64_t m_capacity;
    std::map<uint64_t, FatSector> m_sectors;
};

uint32_t le16(const FatSector& s, size_t at)
{
    return s[at] | (uint32_t(s[at + 1]) << 8);
}
uint32_t le32(const FatSector& s, size_t at)
{
    return le16(s, at) | (le16(s, at + 2) << 16);
}
std::string text(const FatSector& s, size_t at, size_t n)
{
    return std::string(reinterpret_cast<const char*>(s.data() + at), n);
}

FatVolumeRequest request(uint32_t sectors, bool table = true, std::string_view label = "KESTREL")
{
    FatVolumeRequest r;
    r.sizeSectors = sectors;
    r.partFlags = table ? kFatPartAll : kFatPartAll & ~kFatPartTable;
    r.label = label;
    r.volumeSerial = 0xC0FFEE42;
    return r;
}

struct FieldCase {
    const char* name;
    uint32_t sectors;
    bool table;
    int type;
    uint8_t spc;
    uint16_t reserved;
    uint32_t spf;
    uint32_t total16;
    uint32_t total32;
    uint8_t media;
    uint32_t hidden;
    uint16_t spt;
    uint16_t heads;
    std::array<uint8_t, 3> endChs; // only with a partition table
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FatFieldsTest : public ::testing::TestWithParam<FieldCase> { };

TEST_P(FatFieldsTest, BootSectorFieldsReadBackAtTheirOffsets)
{
    const FieldCase& c = GetParam();
    MemorySink sink(c.sectors);
    int type = 0;
    ASSERT_EQ(WriteFatVolume(sink, request(c.sectors, c.table), &type), 0);
    EXPECT_EQ(type, c.type);

    const uint32_t fs = c.table ? 32 : 0;
    if (c.table) {
        const FatSector mbr = sink.sector(0);
        EXPECT_EQ(mbr[446], 0x80);
        EXPECT_EQ(
            (std::array<uint8_t, 3> { mbr[447], mbr[448], mbr[449] }), (std::array<uint8_t, 3> { 1, 1, 0 }));
        EXPECT_EQ(mbr[450], c.type == 12 ? 0x01 : c.type == 16 ? 0x0E : 0x0C);
        EXPECT_EQ((std::array<uint8_t, 3> { mbr[451], mbr[452], mbr[453] }), c.endChs);
        EXPECT_EQ(le32(mbr, 454), 32u);
        EXPECT_EQ(le32(mbr, 458), c.sectors - 32);
        EXPECT_TRUE(std::all_of(mbr.begin() + 462, mbr.begin() + 510, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(le16(mbr, 510), 0xAA55u);
    }

    const FatSector boot = sink.sector(fs);
    const bool fat32 = c.type == 32;
    EXPECT_EQ(le16(boot, 11), 512u);
    EXPECT_EQ(boot[13], c.spc);
    EXPECT_EQ(le16(boot, 14), c.reserved);
    EXPECT_EQ(boot[16], 2);
    EXPECT_EQ(le16(boot, 17), fat32 ? 0u : 512u);
    EXPECT_EQ(le16(boot, 19), c.total16);
    EXPECT_EQ(boot[21], c.media);
    EXPECT_EQ(fat32 ? le32(boot, 36) : le16(boot, 22), c.spf);
    EXPECT_EQ(le16(boot, 24), c.spt);
    EXPECT_EQ(le16(boot, 26), c.heads);
    EXPECT_EQ(le32(boot, 28), c.hidden);
    EXPECT_EQ(le32(boot, 32), c.total32);
    const size_t ext = fat32 ? 64 : 36;
    EXPECT_EQ(boot[ext + 2], 0x29);
    EXPECT_EQ(le32(boot, ext + 3), 0xC0FFEE42u);
    EXPECT_EQ(text(boot, ext + 7, 11), "KESTREL    ");
    EXPECT_EQ(text(boot, ext + 18, 8), "FAT" + std::to_string(c.type) + "   ");
    EXPECT_EQ(le16(boot, 510), 0xAA55u);

    // Both FATs begin with the media entry and end-of-chain entries.
    const uint32_t fat0 = fs + c.reserved;
    for (uint32_t at : { fat0, fat0 + c.spf }) {
        const FatSector f = sink.sector(at);
        EXPECT_EQ(f[0], c.media);
        if (fat32) {
            EXPECT_EQ(le32(f, 0), 0x0FFFFF00u | c.media);
            EXPECT_EQ(le32(f, 4), 0x0FFFFFFFu);
            EXPECT_EQ(le32(f, 8), 0x0FFFFFFFu);
            EXPECT_EQ(f[12], 0);
        } else {
            EXPECT_EQ(f[1], 0xFF);
            EXPECT_EQ(f[2], 0xFF);
            EXPECT_EQ(f[3], c.type == 16 ? 0xFF : 0x00);
        }
    }
    const FatSector root = sink.sector(fat0 + 2 * c.spf);
    EXPECT_EQ(text(root, 0, 11), "KESTREL    ");
    EXPECT_EQ(root[11], 0x28);

    if (fat32) {
        EXPECT_EQ(le32(boot, 44), 2u);
        EXPECT_EQ(le16(boot, 48), 1u);
        EXPECT_EQ(le16(boot, 50), 6u);
        const FatSector info = sink.sector(fs + 1);
        EXPECT_EQ(text(info, 0, 4), "RRaA");
        EXPECT_EQ(text(info, 484, 4), "rrAa");
        EXPECT_EQ(le32(info, 488), 0xFFFFFFFFu);
        EXPECT_EQ(le32(info, 508), 0xAA550000u);
        EXPECT_EQ(le16(sink.sector(fs + 2), 510), 0xAA55u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(sink.sector(fs + 6 + i), sink.sector(fs + i)) << "backup sector " << i;
    }
    // Nothing is written past the unit, nothing beyond the structures: the data area is left alone.
    EXPECT_LE(sink.highestEnd, c.sectors);
    EXPECT_LE(sink.highestEnd, uint64_t(fat0) + 2 * c.spf + (fat32 ? c.spc : 32));
    EXPECT_LE(sink.maxTransfer, 64u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FatFieldsTest,
    ::testing::Values(FieldCase { "Floppy2880", 2'880, false, 12, 1, 6, 9, 2'880, 0, 0xF0, 0, 18, 2, {} },
        FieldCase { "Fat12Top", 32'679, true, 12, 8, 8, 12, 32'647, 0, 0xF8, 32, 32, 2, { 1, 0x60, 0xFD } },
        FieldCase {
            "Fat16Bottom", 32'680, true, 16, 1, 8, 128, 32'648, 0, 0xF8, 32, 32, 2, { 1, 0x60, 0xFD } },
        FieldCase {
            "Fat16Narrow", 65'536, true, 16, 1, 8, 256, 65'504, 0, 0xF8, 32, 32, 2, { 1, 0xE0, 0xFF } },
        FieldCase {
            "Fat16Wide", 65'537, true, 16, 1, 8, 256, 0, 65'505, 0xF8, 32, 32, 16, { 15, 0x20, 127 } },
        // Without a partition table 65,536 sectors do not fit the 16-bit field.
        FieldCase { "Fat16NoTable65536", 65'536, false, 16, 2, 6, 129, 0, 65'536, 0xF8, 0, 32, 2, {} },
        FieldCase { "Fat16Top", 4'194'303, true, 16, 128, 6, 129, 0, 4'194'271, 0xF8, 32, 32, 16,
            { 15, 0xE0, 0xFE } },
        FieldCase { "Fat32Bottom", 4'194'304, true, 32, 8, 16, 4'096, 0, 4'194'272, 0xF8, 32, 32, 16,
            { 15, 0xE0, 0xFF } },
        FieldCase { "Fat32OddFat", 4'194'404, true, 32, 8, 14, 4'097, 0, 4'194'372, 0xF8, 32, 32, 16,
            { 3, 0x04, 0x00 } },
        FieldCase { "Fat32At64GiB", 134'217'728, true, 32, 64, 14, 16'385, 0, 134'217'696, 0xF8, 32, 32, 16,
            { 15, 0xE0, 0xFF } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FatWriterTest, LabelsInBootSectorAndRootDirectory)
{
    struct Case {
        const char* label;
        const char* bootLabel;
        bool rootEntry;
    };
    const Case cases[] = {
        { "", "NO NAME    ", false },
        { "UNKNOW_X", "NO NAME    ", false },
        { "Kestrel Disk", "KESTREL DIS", true }, // 12 characters: cut to 11, upper case
        { "usb", "USB        ", true },
    };
    for (uint32_t sectors : { 65'537u, 4'194'304u }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " on " + std::to_string(sectors));
            MemorySink sink(sectors);
            ASSERT_EQ(WriteFatVolume(sink, request(sectors, true, c.label), nullptr), 0);
            const FatSector boot = sink.sector(32);
            const bool fat32 = sectors >= 4'194'304;
            EXPECT_EQ(text(boot, fat32 ? 71 : 43, 11), c.bootLabel);
            const uint32_t spf = fat32 ? le32(boot, 36) : le16(boot, 22);
            const FatSector root = sink.sector(32 + le16(boot, 14) + 2 * spf);
            if (c.rootEntry) {
                EXPECT_EQ(text(root, 0, 11), c.bootLabel);
                EXPECT_EQ(root[11], 0x28);
            } else {
                EXPECT_EQ(root, FatSector {});
            }
        }
    }
}

TEST(FatWriterTest, UnusableSizesAndArgumentsGiveResultCodesAndWriteNothing)
{
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t sectors;
        bool table;
        uint64_t capacity; // 0: the unit cannot tell
        unsigned flags;
        int result;
    };
    const Case cases[] = {
        { "empty unit", 0, 0, true, 0, kFatPartAll, kFatBadUnitSize },
        { "only the table fits", 0, 32, true, 0, kFatPartAll, kFatBadUnitSize },
        { "no room for a cluster", 0, 72, true, 0, kFatPartAll, kFatBadUnitSize },
        { "no room for a cluster, no table", 0, 40, false, 0, kFatPartAll, kFatBadUnitSize },
        { "smallest unit without table", 0, 41, false, 0, kFatPartAll, kFatOk },
        { "smallest unit with table", 0, 73, true, 0, kFatPartAll, kFatOk },
        { "area table claims more than the unit has", 0, 65'537, true, 65'536, kFatPartAll, kFatBadUnitSize },
        { "unit past the end of the sink", 100, 65'500, true, 65'536, kFatPartAll, kFatBadUnitSize },
        { "unit past 32-bit sectors", 0xFFFF'0000u, 0x20000u, true, 0, kFatPartAll, kFatBadUnitSize },
        { "unknown part flags", 0, 65'537, true, 0, 0x10, kFatBadArguments },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink(c.capacity);
        FatVolumeRequest r = request(c.sectors, c.table);
        r.firstSector = c.first;
        r.partFlags = c.flags & (c.table ? 0xFFu : ~kFatPartTable);
        int type = -1;
        EXPECT_EQ(WriteFatVolume(sink, r, &type), c.result);
        if (c.result != kFatOk) {
            EXPECT_EQ(sink.writes, 0);
            EXPECT_EQ(type, -1);
        }
    }
}

TEST(FatWriterTest, UnitAtAnOffsetStaysInsideItsSectors)
{
    MemorySink sink(0);
    FatVolumeRequest r = request(65'537);
    r.firstSector = 1'000;
    ASSERT_EQ(WriteFatVolume(sink, r, nullptr), 0);
    EXPECT_EQ(sink.lowestLba, 1'000u);
    EXPECT_LE(sink.highestEnd, 1'000u + 65'537u);
    EXPECT_EQ(le32(sink.sector(1'000), 454), 32u);
    EXPECT_EQ(le16(sink.sector(1'032), 510), 0xAA55u);
}

TEST(FatWriterTest, FailingWriteAtEachStepIsReportedAndEndsTheRun)
{
    MemorySink clean(0);
    ASSERT_EQ(WriteFatVolume(clean, request(65'537), nullptr), 0);
    const int total = clean.writes;
    ASSERT_GT(total, 4);

    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        MemorySink sink(0);
        sink.failFromWrite = n;
        EXPECT_EQ(WriteFatVolume(sink, request(65'537), nullptr), MemorySink::kFailure);
        // The partition table is tried twice; everything else stops at the failure.
        EXPECT_EQ(sink.writes, n == 1 ? 2 : n);
    }
    // A partition table write failing once is repeated and the run completes.
    MemorySink once(0);
    once.failAtWrite = 1;
    EXPECT_EQ(WriteFatVolume(once, request(65'537), nullptr), 0);
    EXPECT_EQ(once.writes, total + 1);
    EXPECT_EQ(le16(once.sector(0), 510), 0xAA55u);
}

TEST(FatWriterTest, FatsOnlyPassTakesTheLayoutFromTheUnit)
{
    // Without the table bit the file system starts at the unit's first sector.
    MemorySink sink(65'537);
    ASSERT_EQ(WriteFatVolume(sink, request(65'537, false), nullptr), 0);
    const FatSector boot = sink.sector(0);
    const uint32_t fat0 = le16(boot, 14);
    const uint32_t spf = le16(boot, 22);
    const FatSector fatHead = sink.sector(fat0);
    FatSector scribbled {};
    scribbled.fill(0x5A);
    sink.put(fat0, scribbled);
    sink.put(fat0 + spf + 10, scribbled);

    FatVolumeRequest r = request(65'537, false);
    r.partFlags = kFatPartFats | kFatPartRoot;
    int type = 0;
    ASSERT_EQ(WriteFatVolume(sink, r, &type), 0);
    EXPECT_EQ(type, 16);
    EXPECT_EQ(sink.sector(fat0), fatHead);
    EXPECT_EQ(sink.sector(fat0 + spf + 10), FatSector {});
    EXPECT_EQ(sink.sector(0), boot);

    MemorySink blank(65'537);
    EXPECT_EQ(WriteFatVolume(blank, r, &type), kFatBadBootSector);
    EXPECT_EQ(blank.writes, 0);
}

TEST(FatWriterTest, VolumeSerialFollowsTheSeededGenerator)
{
    // Seeded with 1 the generator draws 41, 18467, 6334, 26500; each byte is r * 255 / 32767.
    EXPECT_EQ(fatVolumeSerialFromTime(1), 0xCE318F00u);
    EXPECT_NE(fatVolumeSerialFromTime(1'700'000'000), fatVolumeSerialFromTime(1'700'000'001));
}

} // namespace
