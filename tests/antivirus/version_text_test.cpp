// The antivirus version text of the Option title.

#include "antivirus/version_text.h"

#include "app/pe_fixture.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kxra::antivirus {
namespace {

namespace fs = std::filesystem;

TEST(BuildAntivirusVersionText, ShowsTheProgramsFileVersionOrDashesWithoutIt)
{
    test::TempDir manage;
    test::RecordingUi ui;
    std::string text;
    BuildAntivirusVersionText(ui, manage.path().string(), text);
    EXPECT_EQ(text, "TMUSB Ver---");

    fs::create_directories(manage / "AntiVirus");
    test::PeFixtureOptions options;
    options.table = "040904b0";
    options.language = 0x0409;
    options.fileVersion = "1.2.0.1034";
    const auto pe = test::buildPe(options).bytes;
    std::ofstream(manage / "AntiVirus" / "TmSync.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(pe.size()));
    BuildAntivirusVersionText(ui, manage.path().string(), text);
    EXPECT_EQ(text, "  TMUSB Ver1.2.0.1034");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(BuildAntivirusVersionText, AnUnreadableRecordShowsTheReadersMessageAndKeepsTheText)
{
    test::TempDir manage;
    fs::create_directories(manage / "AntiVirus");
    test::PeFixtureOptions options;
    options.withTranslation = false;
    const auto pe = test::buildPe(options).bytes;
    std::ofstream(manage / "AntiVirus" / "TmSync.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.data()), static_cast<std::streamsize>(pe.size()));
    test::RecordingUi ui;
    std::string text = "before";
    BuildAntivirusVersionText(ui, manage.path().string(), text);
    EXPECT_EQ(text, "before");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "SYSTEM-ERROR: VerQueryValue");
}

} // namespace
} // namespace kxra::antivirus
