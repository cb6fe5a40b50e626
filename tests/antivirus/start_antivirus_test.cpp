// The antivirus start after an unlock: the hidden working folder, the settings file
// and the program handed to the desktop's handler.

#include "antivirus/start_antivirus.h"

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_file_attributes.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/fake_volume_ops.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxra::antivirus {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A user unit and a management unit with the administrator's template.
struct Units {
    test::TempDir dir;
    fs::path user = dir / "user";
    fs::path manage = dir / "manage";
    platform::FakeVolumeOps volumes;
    platform::FakeFileAttributes attributes;
    platform::FakeProcessControl processes;
    platform::FakeClock clock;
    test::RecordingUi ui;

    Units()
    {
        fs::create_directories(user);
        writeText(manage / "AntiVirus" / "USBProtect.ini", "[USBProtect]\r\nWaitRemove=0\r\nScan=1\r\n");
        writeText(manage / "AntiVirus" / "TmSync.exe", "MZ");
    }
    AntivirusHost host() { return { ui, volumes, attributes, processes, clock }; }
    AntivirusUnits units() const { return { user.string(), manage.string() }; }
    fs::path settings() const { return user / "Trend Micro" / "USBProtect.ini"; }
};

TEST(StartAntivirus, PreparesTheHiddenFolderAndSettingsThenHandsTheProgramToTheDesktop)
{
    Units u;
    EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::Started);
    EXPECT_TRUE(fs::is_directory(u.user / "Trend Micro"));
    EXPECT_EQ(u.attributes.m_hidden, (std::vector<std::string> { (u.user / "Trend Micro").string() }));
    EXPECT_EQ(readText(u.settings()), "[USBProtect]\r\nWaitRemove=300\r\nScan=1\r\n");
    EXPECT_EQ(
        readText(u.manage / "AntiVirus" / "USBProtect.ini"), "[USBProtect]\r\nWaitRemove=0\r\nScan=1\r\n")
        << "the template stays as the administrator left it";
    ASSERT_EQ(u.processes.launched().size(), 1u);
    EXPECT_EQ(u.processes.launched()[0].program, (u.manage / "AntiVirus" / "TmSync.exe").string());
    EXPECT_EQ(u.processes.launched()[0].workingFolder, (u.manage / "AntiVirus").string());
    EXPECT_TRUE(u.ui.messages.empty());
}

TEST(StartAntivirus, MovesAFileNamedLikeTheFolderAsideUnderTheTimeInHex)
{
    Units u;
    writeText(u.user / "Trend Micro", "the user's own file");
    u.clock.setWallTime(0x5F5E10A);
    EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::Started);
    EXPECT_EQ(readText(u.user / "Trend Micro.5f5e10a"), "the user's own file");
    EXPECT_TRUE(fs::is_directory(u.user / "Trend Micro"));
}

TEST(StartAntivirus, LeavesASetWaitRemoveFileByteForByte)
{
    Units u;
    const std::string own = "\xEF\xBB\xBF[USBProtect]\nWaitRemove = 30 \n\n[Log]\nPath=C:\\x\n";
    writeText(u.settings(), own);
    EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::Started);
    EXPECT_EQ(readText(u.settings()), own);
}

TEST(StartAntivirus, ReportsAFailedTemplateCopyAndStartsTheProgramAnyway)
{
    Units u;
    fs::remove(u.manage / "AntiVirus" / "USBProtect.ini");
    EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::Started);
    ASSERT_EQ(u.ui.messages.size(), 1u);
    EXPECT_EQ(u.ui.messages[0].text, "CopyFile of " + u.settings().string() + " failed");
    EXPECT_EQ(u.ui.messages[0].caption, "Error");
    EXPECT_FALSE(fs::exists(u.settings()));
    EXPECT_EQ(u.processes.launched().size(), 1u);
}

TEST(StartAntivirus, SkipsTheStartWhenTheFolderCannotBePrepared)
{
    struct Case {
        const char* name;
        bool readOnly, hiddenRefused;
    };
    for (const Case c :
        { Case { "read-only unit", true, false }, Case { "hidden bit refused", false, true } }) {
        Units u;
        if (c.readOnly)
            u.volumes.m_readOnly.insert(u.user.string());
        u.attributes.m_refuse = c.hiddenRefused;
        EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::FolderNotReady) << c.name;
        EXPECT_TRUE(u.processes.launched().empty()) << c.name;
        EXPECT_FALSE(fs::exists(u.settings())) << c.name;
        EXPECT_TRUE(u.ui.messages.empty()) << c.name;
    }
}

TEST(StartAntivirus, WithoutAHandlerNothingStartsAndNothingIsShown)
{
    Units u;
    u.processes.refuseLaunches("no application is registered for application/x-ms-dos-executable");
    EXPECT_EQ(StartAntivirus(u.host(), u.units()), AntivirusStart::NotStarted);
    EXPECT_TRUE(u.ui.messages.empty());
    EXPECT_EQ(readText(u.settings()), "[USBProtect]\r\nWaitRemove=300\r\nScan=1\r\n");
}

} // namespace
} // namespace kxra::antivirus
