// The antivirus start after an unlock on an antivirus model, and when it is left out.

#include "app/pe_fixture.h"
#include "flows/flow_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

TEST(AntivirusStart, FollowsTheModelThePage3ChoiceAndTheBox)
{
    struct Case {
        const char* name;
        const char* model;
        std::uint8_t offByDefault; // page 3 byte 18
        bool boxTicked; // "Disable AntiVirus Function" ticked before OK
        bool started;
    };
    const Case cases[] = {
        { "antivirus model", "QVX7-PKDLU", 0, false, true },
        { "third generation", "QVX7PKDLU3", 0, false, true },
        { "switched off by the administrator", "QVX7-PKDLU", 1, false, false },
        { "box ticked", "QVX7-PKDLU", 0, true, false },
        { "model without the antivirus", "QVX7-PKDL", 0, false, false },
    };
    TempDir files;
    PeFixtureOptions version;
    version.fileVersion = "5.2.0.1";
    const auto program = buildPe(version).bytes;
    std::ofstream(files / "TmSync.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    std::ofstream(files / "USBProtect.ini", std::ios::binary) << "[USBProtect]\r\nWaitRemove=0\r\n";
    for (const Case& c : cases) {
        vdrive::CreateOptions o;
        o.model = c.model;
        o.initialPassword.emplace("Start-123");
        o.firstUseChange = false;
        o.antivirusProgram = (files / "TmSync.exe").string();
        o.antivirusSettings = (files / "USBProtect.ini").string();
        FlowHarness h(o);
        h.editPage(3, [&](drive::ConfigPage& p) { p[18] = c.offByDefault; });
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock) << c.name;
        const bool antivirusModel = std::string(c.model) != "QVX7-PKDL";
        EXPECT_EQ(h.state.AntivirusVersionText, antivirusModel ? "  TMUSB Ver5.2.0.1" : "") << c.name;
        if (c.boxTicked)
            h.flow.facts.AntivirusBoxChecked = true;
        ASSERT_EQ(h.unlock("Start-123").outcome, flows::UnlockOutcome::Opened) << c.name;

        const auto& launched = h.drive.services().processes.launched();
        const fs::path volume = h.drive.paths().volume();
        EXPECT_EQ(launched.size(), c.started ? 1u : 0u) << c.name;
        EXPECT_EQ(fs::exists(volume / "Trend Micro" / "USBProtect.ini"), c.started) << c.name;
        if (!c.started)
            continue;
        EXPECT_EQ(fs::path(launched[0].program), h.drive.paths().manage() / "AntiVirus" / "TmSync.exe")
            << c.name;
        std::ifstream in(volume / "Trend Micro" / "USBProtect.ini", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[USBProtect]\r\nWaitRemove=300\r\n")
            << c.name;
    }
}

} // namespace
} // namespace kxra::test
