// The resident program's decisions on folders standing for arrived volumes: the
// virtual bus's management unit ("vbus:S:1") refuses the write probe as the real
// read-only unit does, its user unit ("vbus:S:0") is a writable stick.

#include "flows/autorun/autorun_settings.h"
#include "flows/autorun/tray_autorun.h"
#include "platform/fake/fake_services.h"
#include "strings/message_ids.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "vdrive/virtual_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::flows {
namespace {

namespace fs = std::filesystem;

const std::string kWindowsProgram = std::string("MZ\x90\0", 4) + std::string(60, '\0');
const std::string kLinuxProgram = std::string("\x7f"
                                              "ELF\x02\x01\x01",
                                      7)
    + std::string(57, '\0');

struct TrayBench {
    test::TempDir dir;
    platform::FakeServices services { dir.path().string() };
    vdrive::VirtualDeviceBus bus { dir.path() / "vbus" };
    platform::Platform platform = services.platform(bus);
    TrayAutoRun tray { platform, "/installed/reduruzi.exe" };

    // A volume folder with the files; read-only as a management unit unless writable.
    ArrivedVolume volume(const std::map<std::string, std::string>& files, bool writable = false)
    {
        const fs::path root = dir.path() / (writable ? "stick" : "manage");
        fs::create_directories(root);
        for (const auto& [name, bytes] : files)
            std::ofstream(root / name, std::ios::binary) << bytes;
        return { writable ? "vbus:S:0" : "vbus:S:1", root.string() };
    }
};

TEST(TrayAutoRun, ArrivalLaunchesTheRightProgramInTheVolumeRoot)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool writable;
        int target;
        bool pending; // the arrival starts the timer
        std::string program; // what starts at the tick, "" nothing; "TOOL" the file on the volume
        std::string argv0;
    };
    const std::string installed = "/installed/reduruzi.exe";
    const Case cases[] = {
        { "Windows tool: the installed tool instead", { { "VADEVODO.exe", kWindowsProgram } }, false, 1, true,
            installed, "VADEVODO.exe" },
        { "Linux tool, any letter case: itself", { { "vadevodo.EXE", kLinuxProgram } }, false, 1, true,
            "TOOL", "" },
        { "writable stick with the tool", { { "VADEVODO.exe", kWindowsProgram } }, true, 1, false, "", "" },
        { "no tool", { { "README.TXT", "x" } }, false, 1, false, "", "" },
        { "target 2, only ZARUDEDI_R.exe", { { "ZARUDEDI_R.exe", kWindowsProgram } }, false, 2, true, "",
            "" },
        { "target 1, only ZARUDEDI_R.exe", { { "ZARUDEDI_R.exe", kWindowsProgram } }, false, 1, true,
            installed, "VADEVODO.exe" },
        { "target 3", { { "VADEVODO.exe", kWindowsProgram } }, false, 3, true, "ADMIN3", "" },
        { "target 2, ZOZEVA.exe", { { "ZOZEVA.exe", kWindowsProgram } }, false, 2, true, "ADMIN2", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayBench b;
        b.services.settings.writeInt("autorun", "target", c.target);
        const ArrivedVolume volume = b.volume(c.files, c.writable);
        EXPECT_EQ(b.tray.onArrival(volume), c.pending);
        const auto started = b.tray.onTimer();
        EXPECT_FALSE(b.tray.pending().has_value());
        EXPECT_FALSE(fs::exists(fs::path(volume.root) / "P"));
        if (c.program.empty()) {
            EXPECT_FALSE(started.has_value());
            EXPECT_TRUE(b.services.processes.started().empty());
            continue;
        }
        ASSERT_TRUE(started.has_value());
        std::string expected = c.program;
        if (expected == "TOOL")
            expected = volume.root + "/" + c.files.begin()->first;
        else if (expected == "ADMIN2")
            expected = (b.dir.path() / "programs/KESTREL/pkdl/RAZURIVA.exe").string();
        else if (expected == "ADMIN3")
            expected = (b.dir.path() / "programs/KESTREL/pkd/ZORORED.exe").string();
        ASSERT_EQ(b.services.processes.started().size(), 1u);
        const auto& start = b.services.processes.started().front();
        EXPECT_EQ(start.program, expected);
        EXPECT_EQ(start.argv0, c.argv0);
        EXPECT_EQ(start.workingFolder, volume.root);
        EXPECT_TRUE(start.arguments.empty());
    }
}

TEST(TrayAutoRun, SessionAutoRunOffAndASecondArrival)
{
    {
        SCOPED_TRACE("locked or not in front: dropped at the tick");
        for (auto [active, locked] : { std::pair { true, true }, std::pair { false, false } }) {
            TrayBench b;
            b.tray.setSession(active, locked);
            EXPECT_TRUE(b.tray.onArrival(b.volume({ { "VADEVODO.exe", kWindowsProgram } })));
            EXPECT_FALSE(b.tray.onTimer().has_value());
            EXPECT_FALSE(b.tray.pending().has_value());
            b.tray.setSession(true, false); // unlocked later: the dropped drive stays dropped
            EXPECT_FALSE(b.tray.onTimer().has_value());
            EXPECT_TRUE(b.services.processes.started().empty());
        }
    }
    {
        SCOPED_TRACE("use_autorun 0");
        TrayBench b;
        b.services.settings.writeInt("autorun", "use_autorun", 0);
        EXPECT_FALSE(b.tray.onArrival(b.volume({ { "VADEVODO.exe", kWindowsProgram } })));
    }
    {
        SCOPED_TRACE("a second arrival replaces the pending one");
        TrayBench b;
        const ArrivedVolume first = b.volume({ { "VADEVODO.exe", kWindowsProgram } });
        const fs::path other = b.dir.path() / "other";
        fs::create_directories(other);
        std::ofstream(other / "ZOZEVA.exe") << kWindowsProgram;
        EXPECT_TRUE(b.tray.onArrival(first));
        EXPECT_TRUE(b.tray.onArrival({ "vbus:T:1", other.string() }));
        const auto started = b.tray.onTimer();
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(started->workingFolder, other.string());
        EXPECT_EQ(b.services.processes.started().size(), 1u);
    }
}

struct AnsweringUi : test::RecordingUi {
    bool answer = true;
    bool askYesNo(const app::UiMessage& message) override
    {
        messages.push_back(message);
        return answer;
    }
};

TEST(TrayAutoRun, UninstallRemovesTheEntryAndTheCopyButKeepsTheSettings)
{
    for (bool yes : { true, false }) {
        SCOPED_TRACE(yes ? "yes" : "no");
        TrayBench b;
        AnsweringUi ui;
        ui.answer = yes;
        const fs::path copy = b.dir.path() / "appdata/KXRA/reduruzi.exe";
        const fs::path entry = b.dir.path() / "autostart/kestrel-reduruzi.desktop";
        for (const auto& file : { copy, entry }) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "x";
        }
        b.services.settings.writeInt("autorun", "target", 3);
        bool iconRemoved = false;
        const auto outcome = OnUninstall(b.platform, ui, [&] { iconRemoved = true; });
        EXPECT_EQ(outcome, yes ? UninstallOutcome::Uninstalled : UninstallOutcome::Cancelled);
        EXPECT_EQ(fs::exists(copy), !yes);
        EXPECT_EQ(fs::exists(entry), !yes);
        EXPECT_EQ(iconRemoved, yes);
        EXPECT_EQ(b.services.settings.readInt("autorun", "target"), 3);
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].stringId, strings::msg::AutoRunUninstallQuestion);
        EXPECT_EQ(ui.messages[1].stringId,
            yes ? strings::msg::AutoRunUninstalled : strings::msg::AutoRunUninstallCancelled);
    }
}

TEST(AutoRunSettings, AdministratorProgramsOnlyWithRightsAndWhenInstalled)
{
    struct Case {
        const char* name;
        bool privileged;
        bool liteInstalled;
        int selected;
        int kept;
    };
    const Case cases[] = {
        { "rights, installed", true, true, 2, 2 },
        { "no rights", false, true, 2, 1 },
        { "not installed", true, false, 2, 1 },
        { "manager never installed", true, true, 3, 1 },
        { "the tool", true, true, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayBench b;
        b.services.host.m_privileged = c.privileged;
        if (c.liteInstalled) {
            fs::create_directories(b.dir.path() / "programs/KESTREL/pkdl");
            std::ofstream(b.dir.path() / "programs/KESTREL/pkdl/RAZURIVA.exe") << kLinuxProgram;
        }
        const AutoRunChoices choices = autoRunChoices(b.platform);
        EXPECT_EQ(choices.liteAvailable, c.privileged && c.liteInstalled);
        EXPECT_FALSE(choices.managerAvailable);
        EXPECT_EQ(chosenTarget(c.selected, choices), c.kept);
    }
    TrayBench b;
    writeAutoRunSettings(b.services.settings, { false, 2 });
    const AutoRunSettings read = readAutoRunSettings(b.services.settings);
    EXPECT_FALSE(read.useAutoRun);
    EXPECT_EQ(read.target, 2);
}

} // namespace
} // namespace kxra::flows
