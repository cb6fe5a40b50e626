// An antivirus-model virtual drive unlocked with the built kxra: the hidden working
// folder and settings file on the user unit, and the program handed to the desktop's
// handler for Windows programs (here a recording script registered in the test's own
// XDG folders in place of Wine).

#include "app/pe_fixture.h"
#include "programs/virtual_bus_drive.h"
#include "support/fat_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The administrator's files for the management unit: a program with a version record
// and a settings template.
struct AntivirusFiles {
    TempDir dir;
    fs::path program = dir / "TmSync.exe";
    fs::path settings = dir / "USBProtect.ini";
    AntivirusFiles()
    {
        PeFixtureOptions version;
        version.fileVersion = "1.6.0.1079";
        const auto pe = buildPe(version).bytes;
        std::ofstream(program, std::ios::binary)
            .write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(pe.size()));
        std::ofstream(settings, std::ios::binary) << "[USBProtect]\r\nWaitRemove=0\r\nScanOnInsert=1\r\n";
    }
};

// A handler for Windows programs in the test's XDG folders; it notes its folder and arguments.
fs::path registerRecordingHandler(const fs::path& home)
{
    const fs::path record = home / "handler-ran.txt";
    const fs::path script = home / "record-handler.sh";
    fs::create_directories(home / ".local/share/applications");
    fs::create_directories(home / ".config");
    std::ofstream(script) << "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"" << (record.string() + ".part")
                          << "\"\nmv \"" << (record.string() + ".part") << "\" \"" << record.string()
                          << "\"\n";
    ::chmod(script.c_str(), 0755);
    std::ofstream(home / ".local/share/applications/kxra-test-wine.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Wine\nExec=" << script.string()
        << " %f\nMimeType=application/x-ms-dos-executable;\n";
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\napplication/x-ms-dos-executable=kxra-test-wine.desktop\n";
    return record;
}

bool waitFor(const fs::path& file)
{
    for (int i = 0; i < 100 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(file);
}

TEST(KxraAntivirus, UnlockPreparesTheHiddenFolderAndStartsTheProgramThroughTheDesktopHandler)
{
    AntivirusFiles files;
    VirtualBusDrive drive(
        { "--antivirus", "0x016D", "--antivirus-program", files.program.string(), "--antivirus-settings",
            files.settings.string(), "--initial-password-file", "-", "--first-use", "normal" },
        "Av-Pass1\n");
    const fs::path record = registerRecordingHandler(drive.home());
    ASSERT_EQ(drive.plug().exitCode, 0);

    // Without the start: a file of the working folder's name is put on the unit.
    const ProgramResult first = drive.kxra({ "--password-stdin", "unlock", "--no-antivirus" }, "Av-Pass1\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path mount = firstLine(first.out);
    EXPECT_FALSE(fs::exists(mount / "Trend Micro"));
    std::ofstream(mount / "Trend Micro") << "a file of the user\n";
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_FALSE(fs::exists(record));

    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" }, "Av-Pass1\n");
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(fs::is_directory(mount / "Trend Micro"));
    EXPECT_EQ(readText(mount / "Trend Micro" / "USBProtect.ini"),
        "[USBProtect]\r\nWaitRemove=300\r\nScanOnInsert=1\r\n");
    int movedAside = 0;
    for (const auto& entry : fs::directory_iterator(mount)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Trend Micro.", 0) == 0) {
            ++movedAside;
            EXPECT_EQ(readText(entry.path()), "a file of the user\n");
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 12), std::string::npos) << name;
        }
    }
    EXPECT_EQ(movedAside, 1);

    ASSERT_TRUE(waitFor(record)) << unlocked.err;
    const fs::path antivirusFolder = drive.drive() / "manage" / "AntiVirus";
    EXPECT_EQ(
        readText(record), antivirusFolder.string() + "\n" + (antivirusFolder / "TmSync.exe").string() + "\n");

    // The hidden mark reaches the unit's FAT file system when the volume goes back.
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    const ToolRun attributes
        = runTool({ "mattrib", "-/", "-i", (drive.drive() / "lun0.img").string() + "@@16384", "::/" });
    ASSERT_EQ(attributes.exitCode, 0) << attributes.output;
    bool hidden = false;
    std::istringstream lines(attributes.output);
    for (std::string line; std::getline(lines, line);) {
        const auto name = line.find("::/Trend Micro");
        if (name != std::string::npos && line.size() == name + 14)
            hidden = line.substr(0, name).find('H') != std::string::npos;
    }
    EXPECT_TRUE(hidden) << attributes.output;

    // The next unlock keeps the mark and leaves the set WaitRemove as it is.
    std::ofstream(record.string() + ".old");
    fs::remove(record);
    ASSERT_EQ(drive.kxra({ "--password-stdin", "unlock" }, "Av-Pass1\n").exitCode, 0);
    EXPECT_TRUE(waitFor(record));
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    EXPECT_NE(runTool({ "mattrib", "-/", "-i", (drive.drive() / "lun0.img").string() + "@@16384", "::/" })
                  .output.find("H      ::/Trend Micro\n"),
        std::string::npos);
}

TEST(KxraAntivirus, NoAntivirusIsRefusedWhenTheAdministratorLockedTheChoice)
{
    AntivirusFiles files;
    VirtualBusDrive drive({ "--antivirus", "0x018B", "--antivirus-program", files.program.string(), "--fresh",
                              "--initial-password-file", "-", "--first-use", "normal" },
        "Av-Pass1\n");
    ASSERT_EQ(drive.plug().exitCode, 0);
    // The first admission by this tool sets page 3 byte 19 (the choice locked).
    const ProgramResult refused
        = drive.kxra({ "--password-stdin", "unlock", "--no-antivirus" }, "Av-Pass1\n");
    EXPECT_EQ(refused.exitCode, 7) << refused.err;
    EXPECT_NE(
        refused.err.find("does not let the antivirus start of this drive be switched off"), std::string::npos)
        << refused.err;
}

} // namespace
} // namespace kxra::test
