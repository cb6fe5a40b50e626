// Formatting a unit of the virtual drive: the written file system and mkfs.fat's pass
// judged by fsck.fat and mtools, the refusals, and interrupted or misled formats that
// must never leave a file system larger than the unit.

#include "drive/sdm_format_drive.h"
#include "support/fat_tools.h"
#include "support_drive/real_time_processes.h"
#include "support_drive/spy_bus.h"
#include "support_drive/virtual_drive_fixture.h"
#include "vdrive/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

using namespace kxra;

namespace {

using test::RealTimeProcesses;

void setArea(const vdrive::DrivePaths& paths, int area, bool open, std::uint16_t attributes)
{
    vdrive::DriveLock lock(paths);
    auto state = vdrive::loadState(paths, nullptr);
    ASSERT_TRUE(state);
    state->areas[static_cast<std::size_t>(area)].open = open;
    state->areas[static_cast<std::size_t>(area)].attributes = attributes;
    ASSERT_TRUE(vdrive::saveState(paths, *state, nullptr));
    ASSERT_TRUE(vdrive::refreshBusEntry(paths, *state, nullptr));
}

std::array<std::uint8_t, 512> readSector(const std::filesystem::path& image, std::uint64_t lba)
{
    std::array<std::uint8_t, 512> s {};
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lba * 512));
    in.read(reinterpret_cast<char*>(s.data()), 512);
    return s;
}

// Whatever is on the unit never claims more sectors than the unit has.
void expectNothingBeyond(const std::filesystem::path& image, std::uint64_t unitSectors)
{
    const auto mbr = readSector(image, 0);
    if (mbr[510] != 0x55 || mbr[511] != 0xAA)
        return;
    const std::uint64_t start = vdrive::readLe32(mbr, 454);
    const std::uint64_t count = vdrive::readLe32(mbr, 458);
    EXPECT_LE(start + count, unitSectors);
    const auto boot = readSector(image, start);
    if (boot[510] != 0x55 || boot[511] != 0xAA)
        return;
    const std::uint64_t total16 = vdrive::readLe16(boot, 19);
    const std::uint64_t total = total16 != 0 ? total16 : vdrive::readLe32(boot, 32);
    EXPECT_LE(total, count);
}

struct FormatFixture {
    explicit FormatFixture(std::uint64_t userSectors = 131072)
        : drive(options(userSectors))
    {
        drive.state().OsClass = 4; // what the start-up fills in on Linux
        drive.state().OsKind = 6;
        setArea(drive.paths(), 0, true, 0);
    }
    static vdrive::CreateOptions options(std::uint64_t userSectors)
    {
        vdrive::CreateOptions o;
        o.userSectors = userSectors;
        return o;
    }
    int format(std::string_view label, int lun = 0)
    {
        return drive::SDM_FormatDrive(drive.context(), host, drive.userUnit(), label, lun);
    }

    test::VirtualDriveFixture drive;
    RealTimeProcesses processes;
    format::FormatHost host { processes };
};

TEST(SdmFormatDrive, FsckAndMtoolsAcceptTheUnitAfterwards)
{
    struct Case {
        std::uint64_t sectors;
        int fatBits;
    };
    for (const Case& c : { Case { 131072, 16 }, Case { 4'194'304, 32 } }) {
        FormatFixture f(c.sectors);
        std::ofstream(f.drive.paths().volume() / "old-file.txt") << "data";
        ASSERT_EQ(f.format("Kestrel Data 2026"), 0) << c.sectors;

        const std::string image = f.drive.paths().image(0).string();
        const auto mbr = readSector(image, 0);
        EXPECT_EQ(vdrive::readLe32(mbr, 454), 32u);
        EXPECT_EQ(vdrive::readLe32(mbr, 458), c.sectors - 32);
        expectNothingBeyond(image, c.sectors);

        test::TempDir dir;
        const std::string partition = (dir / "partition.img").string();
        ASSERT_TRUE(test::extractPartition(image, 32 * 512, partition));
        const auto fsck = test::runTool({ "fsck.fat", "-n", "-v", partition });
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        EXPECT_NE(fsck.output.find(std::to_string(c.fatBits) + " bit entries"), std::string::npos)
            << fsck.output;
        const std::string at = image + "@@" + std::to_string(32 * 512);
        const auto info = test::runTool({ "minfo", "-i", at, "::" });
        EXPECT_EQ(info.exitCode, 0) << info.output;
        const auto dirList = test::runTool({ "mdir", "-i", at, "::" });
        EXPECT_NE(dirList.output.find("KESTREL DAT"), std::string::npos) << dirList.output;
    }
}

TEST(SdmFormatDrive, RefusesBeforeTouchingTheDrive)
{
    FormatFixture f;
    f.drive.armFault("unplug", 1); // any command would unplug the drive
    const auto hid = f.drive.hidInterface();
    EXPECT_EQ(drive::SDM_FormatDrive(f.drive.context(), f.host, hid, "x", 0), 1);
    EXPECT_EQ(f.format("x", 2), 1);
    EXPECT_EQ(f.format("x", -1), 1);
    auto unknown = f.drive.userUnit();
    unknown.bHid = static_cast<app::AccessPath>(7);
    EXPECT_EQ(drive::SDM_FormatDrive(f.drive.context(), f.host, unknown, "x", 0), 31);
    auto faults = vdrive::loadFaults(f.drive.paths(), nullptr);
    ASSERT_TRUE(faults);
    EXPECT_EQ(faults->count, 0u);
    EXPECT_TRUE(f.drive.clock().sleeps().empty());
    f.drive.clearFaults();

    f.drive.state().OsClass = 0;
    EXPECT_EQ(f.format("x"), 1);
    f.drive.state().OsClass = 4;
    // The address names logical unit 0, the caller asked for 1.
    EXPECT_EQ(f.format("x", 1), 4);
}

// The system's program formats what it is given for the unit (on Windows its drive
// letter): when that lies on another unit, nothing is written at all.
TEST(SdmFormatDrive, ATargetOnAnotherUnitIsRefusedBeforeAnythingIsWritten)
{
    struct ElsewhereProgram : platform::FormatProgram {
        std::vector<std::string> searchPaths() override
        {
            return platform::systemFormatProgram().searchPaths();
        }
        int checkTarget(platform::DeviceBus&, const std::string&) override { return -EXDEV; }
        int arguments(platform::DeviceBus&, const std::string&, int, std::string_view,
            std::vector<std::string>&) override
        {
            ADD_FAILURE() << "never asked for arguments";
            return -EXDEV;
        }
    } elsewhere;
    FormatFixture f;
    const auto before = readSector(f.drive.paths().image(0), 0);
    f.host.program = &elsewhere;
    EXPECT_EQ(f.format("x"), 4);
    EXPECT_EQ(readSector(f.drive.paths().image(0), 0), before);
}

TEST(SdmFormatDrive, AnAreaTableThatLiesAboutTheSizeWritesNothing)
{
    FormatFixture f;
    // The drive lies in its area table: area 0 twice as large as the unit; the device
    // tree cannot tell either.
    test::SpyWiring lying(f.drive);
    lying.spy.rewriteReply = [](std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
        if (cdb.size() > 1 && cdb[0] == 0xFF && cdb[1] == 0x21 && data.size() >= 9)
            vdrive::writeLe32(data, 5, vdrive::readLe32(data, 5) * 2);
    };
    lying.spy.rewriteUnits = [](std::vector<platform::BlockUnitEntry>& units) {
        for (auto& unit : units)
            unit.sectors = 0;
    };
    const auto mbrBefore = readSector(f.drive.paths().image(0), 0);
    EXPECT_EQ(drive::SDM_FormatDrive(lying.context, f.host, f.drive.userUnit(), "x", 0), 15);
    EXPECT_EQ(readSector(f.drive.paths().image(0), 0), mbrBefore);
}

TEST(SdmFormatDrive, AFailedCommandGivesItsResultAndTheUnitStaysWithinItsSize)
{
    FormatFixture f;
    auto blankUnit = [&] {
        std::filesystem::resize_file(f.drive.paths().image(0), 0);
        std::filesystem::resize_file(f.drive.paths().image(0), 131072 * 512);
    };
    // 1 InfoBlock (LUN), 2 inquiry, 3 area table, 4 probe of the last sector, 5 master
    // boot record (written again once), 6 boot sectors, 7..14 the FATs, 15 root, 16..18
    // TEST UNIT READY (results ignored), 19 InfoBlock check.
    blankUnit();
    const std::uint64_t commands = f.drive.commandsOf([&] { EXPECT_EQ(f.format("data"), 0); });
    ASSERT_EQ(commands, 19u);
    auto expected = [](std::uint64_t nth) {
        if (nth == 1)
            return 3;
        if (nth == 3)
            return 7;
        if (nth == 2 || nth == 5 || (nth >= 16 && nth <= 18))
            return 0; // an answer the format can do without, written again, or ignored
        if (nth == 19)
            return 13;
        return 15; // the probe and every write of the file system
    };
    for (std::uint64_t nth = 1; nth <= commands; ++nth) {
        blankUnit();
        f.drive.armFault("fail", nth);
        EXPECT_EQ(f.format("data"), expected(nth)) << "command " << nth;
        f.drive.clearFaults();
        expectNothingBeyond(f.drive.paths().image(0), 131072);
    }
    EXPECT_EQ(f.format("data"), 0);
}

} // namespace
