// The system's format pass on Windows: FORMAT.COM of the system folder over the unit's
// drive letter, checked against the disk the letter's volume reports, started with the
// arguments Windows' format takes and judged by its exit code within the poll budget.
// The unit is a scripted bus's, the program a stand-in file, its process scripted in
// virtual time.

#include "format/format_prepare.h"
#include "format/format_run.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/scripted_device_bus.h"
#include "platform/file.h"
#include "platform/win/drive_letters.h"
#include "platform/win/format_com_program.h"
#include "platform/win/win_device_bus.h"
#include "platform/win/win_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace kxra::platform::win {
namespace {

TEST(DriveLetters, TheUnitsLetterIsHandedOnOnlyWhileItsVolumeReportsTheUnitsDisk)
{
    BlockUnitEntry unit;
    unit.devNode = "\\\\.\\PhysicalDrive2";
    unit.mountPoints = { "\\\\?\\Volume{1234}\\", "C:\\mnt\\data\\", "K:\\", "L:\\" };
    BlockUnitEntry bare;
    bare.devNode = "\\\\.\\PhysicalDrive3";
    bare.mountPoints = { "C:\\mnt\\only-a-folder\\" };
    const std::vector<BlockUnitEntry> units { unit, bare };
    auto reports = [](std::optional<std::uint32_t> disk) -> LetterNumber {
        return [disk](const std::string& letter) -> std::optional<DeviceBus::StorageNumber> {
            EXPECT_EQ(letter, "K:");
            if (!disk)
                return std::nullopt;
            return DeviceBus::StorageNumber { *disk, 1 };
        };
    };
    struct Case {
        const char* name;
        std::string unitNode;
        std::optional<std::uint32_t> letterDisk;
        int result;
    };
    const Case cases[] = {
        { "the letter on the unit's disk", unit.devNode, 2, 0 },
        { "the letter moved to another disk", unit.devNode, 5, -EXDEV },
        { "the letter's volume does not answer", unit.devNode, std::nullopt, -EXDEV },
        { "a unit without a letter", bare.devNode, 3, -ENOENT },
        { "a unit that is not listed", "\\\\.\\PhysicalDrive9", 9, -ENODEV },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string letter = "unchanged";
        const std::uint32_t disk = c.unitNode.back() - '0';
        EXPECT_EQ(checkedDriveLetter(units, c.unitNode, disk, reports(c.letterDisk), letter), c.result);
        EXPECT_EQ(letter, c.result == 0 ? "K:" : "unchanged");
    }
    EXPECT_EQ(driveLetterAmong({ "e:\\", "F:" }), "e:");
    std::string letter;
    WinDeviceBus system;
    EXPECT_EQ(system.unitDriveLetter("\\\\.\\PhysicalDrive97", letter), -ENODEV) << "no such disk here";
    EXPECT_EQ(system.unitDriveLetter("vbus:S:0", letter), -ENODEV);
    EXPECT_EQ(driveLetterAmong({ "F:", "1:\\", "GH\\" }), "");
}

TEST(FormatCom, ArgumentsNameTheLetterTheFileSystemAndTheLabelCutTo11Characters)
{
    struct Case {
        int fatBits;
        std::string label;
        std::string fileSystem, volume;
    };
    const Case cases[] = {
        { 32, "Kestrel Data 2026", "/FS:FAT32", "/V:Kestrel Dat" },
        { 16, "data", "/FS:FAT", "/V:data" },
        { 12, "", "/FS:FAT", "/V:" },
        // Characters, not bytes: a Japanese label is never cut inside a character.
        { 16,
            "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
            "12345678",
            "/FS:FAT",
            "/V:\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
            "12345678" },
        { 16,
            "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
            "123456789",
            "/FS:FAT",
            "/V:\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"
            "12345678" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatComArguments("K:", c.fatBits, c.label),
            (std::vector<std::string> { "K:", c.fileSystem, "/Q", c.volume, "/X", "/U", "/backup" }))
            << c.label;
}

TEST(FormatCom, IsLookedForInTheSystemFolder)
{
    wchar_t folder[MAX_PATH + 1] = {};
    ASSERT_GT(::GetSystemDirectoryW(folder, MAX_PATH + 1), 0u);
    FormatComProgram system;
    ASSERT_EQ(system.searchPaths().size(), 1u);
    EXPECT_EQ(system.searchPaths()[0], narrow(folder) + "\\FORMAT.COM");
    EXPECT_EQ(FormatComProgram("D:\\sys").searchPaths(), std::vector<std::string> { "D:\\sys\\FORMAT.COM" });
    EXPECT_TRUE(FormatComProgram("").searchPaths().empty()) << "no folder: nothing to look in";
}

// A unit with one volume and the letter K: on a scripted bus, FORMAT.COM a stand-in file
// in a folder of the test, its process scripted.
struct FormatComFixture {
    test::TempDir systemFolder;
    FormatComProgram program { systemFolder.path().string() };
    ScriptedDeviceBus bus;
    FakeClock clock;
    FakeProcessControl processes;
    transport::CommandLayer commands { bus, clock };
    app::ProgramState state;
    format::FormatHost host { processes, program.searchPaths(), &program };
    format::FormatRunRequest request;

    FormatComFixture()
    {
        std::filesystem::copy_file(
            std::filesystem::path(ownExecutablePath()).parent_path() / "kxra-format-stand-in.exe",
            systemFolder / "FORMAT.COM");
        BlockUnitEntry unit;
        unit.devNode = "\\\\.\\PhysicalDrive4";
        unit.partitions = { "\\\\?\\Volume{4}" };
        unit.mountPoints = { "K:\\" };
        bus.units.push_back(unit);
        bus.driveLetters[unit.devNode] = "K:";
        state.OsClass = 4;
        state.OsKind = 6;
        request.unitNode = unit.devNode;
        request.fatType = 16;
        request.label = "User Drive 2026";
        request.sizeSectors = 131072;
    }
};

TEST(FormatCom, EachOutcomeOfTheProgramGivesItsResult)
{
    struct Case {
        const char* name;
        std::optional<unsigned> endsInRound; // nothing: still running
        int exitCode;
        std::uint32_t sectors;
        bool slowLink;
        int osKind;
        int result;
        unsigned polls;
    };
    const std::uint32_t big = 4'194'304 + 2 * 2'097'152; // extra 2 on a slow link
    const Case cases[] = {
        { "formatted", 3, 0, 131072, false, 6, 0, 3 },
        { "formatted in the last round of 22.5 s", 45, 0, 131072, false, 6, 0, 45 },
        { "FORMAT.COM failed", 2, 4, 131072, false, 6, 5, 2 },
        { "still running after 22.5 s: left running", std::nullopt, 0, 131072, false, 6, 6, 45 },
        { "a slow link on Windows 6: 60 + 60 x 2 rounds", std::nullopt, 0, big, true, 6, 6, 180 },
        { "a slow link on Windows 5: 45 + 32 x 2 rounds", std::nullopt, 0, big, true, 5, 6, 109 },
        { "a fast link keeps 45 rounds", std::nullopt, 0, big, false, 6, 6, 45 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatComFixture f;
        f.state.OsKind = c.osKind;
        f.request.sizeSectors = c.sectors;
        f.request.fat32 = c.sectors >= 4'194'304;
        f.request.slowLink = c.slowLink;
        unsigned rounds = 0;
        f.processes.onWait([&](ProcessId pid, unsigned timeoutMs) {
            EXPECT_EQ(timeoutMs, 0u) << "polled, never waited on";
            if (c.endsInRound && ++rounds == *c.endsInRound)
                f.processes.end(pid, c.exitCode);
        });
        EXPECT_EQ(format::RunFormatCom(f.commands, f.state, f.host, f.request), c.result);
        ASSERT_EQ(f.processes.started().size(), 1u);
        const ProcessStart& started = f.processes.started()[0];
        EXPECT_EQ(started.program, (f.systemFolder / "FORMAT.COM").string());
        EXPECT_EQ(started.arguments,
            (std::vector<std::string> { "K:", f.request.fat32 ? "/FS:FAT32" : "/FS:FAT", "/Q",
                "/V:User Drive ", "/X", "/U", "/backup" }));
        EXPECT_TRUE(started.quiet) << "no window and no handle of ours";
        EXPECT_EQ(f.processes.waits().size(), c.polls);
        EXPECT_TRUE(f.processes.terminated().empty()) << "a format is never ended halfway";
    }
}

TEST(FormatCom, RefusalsBeforeAndInsteadOfTheStart)
{
    struct Case {
        const char* name;
        std::function<void(FormatComFixture&)> setUp;
        int prepare, run;
        std::vector<std::uint64_t> runSleeps;
    };
    const Case cases[] = {
        { "FORMAT.COM missing: searched twice, 10 ms apart",
            [](FormatComFixture& f) { std::filesystem::remove(f.systemFolder / "FORMAT.COM"); }, 18, 3,
            { 10 } },
        { "no system folder", [](FormatComFixture& f) { f.host.programPaths = {}; }, 17, 2, {} },
        { "the volume cannot be locked",
            [](FormatComFixture& f) { f.bus.exclusiveOpenError[f.request.unitNode] = EBUSY; }, 30, 0,
            { 500, 500 } },
        { "the unit has no letter", [](FormatComFixture& f) { f.bus.driveLetters.clear(); }, 0, 4, { 1000 } },
        { "the letter lies on another disk",
            [](FormatComFixture& f) { f.bus.driveLetterError[f.request.unitNode] = -EXDEV; }, 0, 4,
            { 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatComFixture f;
        c.setUp(f);
        f.processes.onWait([&](ProcessId pid, unsigned) { f.processes.end(pid, 0); });
        EXPECT_EQ(format::FormatPrepare(f.commands, f.state, f.host, f.request.unitNode), c.prepare);
        const auto prepareSleeps = f.clock.sleeps().size();
        EXPECT_EQ(format::RunFormatCom(f.commands, f.state, f.host, f.request), c.run);
        if (c.run != 0) {
            EXPECT_TRUE(f.processes.started().empty());
        }
        const auto& sleeps = f.clock.sleeps();
        std::vector<std::uint64_t> runSleeps(
            sleeps.begin() + static_cast<std::ptrdiff_t>(prepareSleeps), sleeps.end());
        if (c.run == 0)
            runSleeps.resize(std::min<std::size_t>(runSleeps.size(), 2));
        EXPECT_EQ(runSleeps, c.runSleeps);
    }
}

TEST(FormatCom, ATargetOnAnotherDiskIsRefusedBeforeAnythingIsWritten)
{
    FormatComFixture f;
    EXPECT_EQ(f.program.checkTarget(f.bus, f.request.unitNode), 0);
    f.bus.driveLetters.clear(); // no volume yet: nothing to check before the file system is written
    EXPECT_EQ(f.program.checkTarget(f.bus, f.request.unitNode), 0);
    f.bus.driveLetterError[f.request.unitNode] = -EXDEV;
    EXPECT_EQ(f.program.checkTarget(f.bus, f.request.unitNode), -EXDEV);
}

} // namespace
} // namespace kxra::platform::win
