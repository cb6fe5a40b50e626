// The resident program's decisions on folders standing for arrived volumes: the
// virtual bus's management unit ("vbus:S:1") refuses the write probe as the real
// read-only unit does, its user unit ("vbus:S:0") is a writable stick.

#include "app/models.h"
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

// A PE image for x86-64 (its header at 0x40) and an ELF file: one is a program of the
// system the test runs on, the other of the other system.
const std::string kWindowsProgram = std::string("MZ\x90\0", 4) + std::string(56, '\0')
    + std::string("\x40\0\0\0", 4) + std::string("PE\0\0\x64\x86", 6) + std::string(58, '\0');
const std::string kLinuxProgram = std::string("\x7f"
                                              "ELF\x02\x01\x01",
                                      7)
    + std::string(57, '\0');
#ifdef _WIN32
const std::string& kNativeProgram = kWindowsProgram;
const std::string& kForeignProgram = kLinuxProgram;
#else
const std::string& kNativeProgram = kLinuxProgram;
const std::string& kForeignProgram = kWindowsProgram;
#endif

// The virtual bus's write probe (its management unit "vbus:S:1" refuses the write) with
// the USB devices S and T listed as one model of ours unless the test names another
// vendor or product; mounting a unit finds the root the test set.
class ModelBus : public vdrive::VirtualDeviceBus {
public:
    using VirtualDeviceBus::VirtualDeviceBus;
    std::vector<platform::UsbDeviceEntry> usbDevices() override
    {
        std::vector<platform::UsbDeviceEntry> devices;
        for (const char* serial : { "S", "T" }) {
            platform::UsbDeviceEntry d;
            d.sysPath = std::string("vbus:") + serial;
            d.vendorId = vendorId;
            d.productId = productId;
            devices.push_back(d);
        }
        return devices;
    }
    std::vector<platform::BlockUnitEntry> blockUnits() override
    {
        std::vector<platform::BlockUnitEntry> units;
        for (const char* serial : { "S", "T" }) {
            for (int lun : { 0, 1 }) {
                platform::BlockUnitEntry u;
                u.devNode = std::string("vbus:") + serial + ":" + std::to_string(lun);
                u.usbDevicePath = std::string("vbus:") + serial;
                u.lun = lun;
                u.hasMedium = true;
                units.push_back(u);
            }
        }
        return units;
    }
    int mountUnit(const std::string&, std::string& mountPoint) override
    {
        ++mounts;
        mountPoint = mountRoot;
        return 0;
    }
    std::uint16_t vendorId = app::KestrelVendorId;
    std::uint16_t productId = 0x013D; // QVX7-PKDL
    std::string mountRoot;
    int mounts = 0;
};

struct TrayBench {
    test::TempDir dir;
    platform::FakeServices services { dir.path().string() };
    ModelBus bus { dir.path() / "vbus" };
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

// Never in a folder of the drive: the password tool works in the instance folder, an
// administrator program in its own.
TEST(TrayAutoRun, ArrivalLaunchesTheRightProgramOutsideTheDrive)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool writable;
        int target;
        bool pending; // the arrival starts the timer
        std::string program; // what starts at the tick, "" nothing; "TOOL" the file on the volume
        std::string argv0;
        std::uint16_t vendorId = app::KestrelVendorId;
        std::uint16_t productId = 0x013D;
    };
    const std::string installed = "/installed/reduruzi.exe";
    const Case cases[] = {
        { "another system's tool: the installed tool instead", { { "VADEVODO.exe", kForeignProgram } }, false,
            1, true, installed, "VADEVODO.exe" },
        { "this system's tool, any letter case: itself", { { "vadevodo.EXE", kNativeProgram } }, false, 1,
            true, "TOOL", "" },
        { "writable stick with the tool", { { "VADEVODO.exe", kForeignProgram } }, true, 1, false, "", "" },
        { "no tool", { { "README.TXT", "x" } }, false, 1, false, "", "" },
        { "target 2, only ZARUDEDI_R.exe", { { "ZARUDEDI_R.exe", kForeignProgram } }, false, 2, true, "",
            "" },
        { "target 1, only ZARUDEDI_R.exe", { { "ZARUDEDI_R.exe", kForeignProgram } }, false, 1, true,
            installed, "VADEVODO.exe" },
        { "target 3", { { "VADEVODO.exe", kForeignProgram } }, false, 3, true, "ADMIN3", "" },
        { "target 2, ZOZEVA.exe", { { "ZOZEVA.exe", kForeignProgram } }, false, 2, true, "ADMIN2", "" },
        { "another maker's read-only stick with the tool", { { "VADEVODO.exe", kNativeProgram } }, false, 1,
            false, "", "", 0x0781, 0x5567 },
        { "our vendor, a product not in the table", { { "VADEVODO.exe", kNativeProgram } }, false, 1, false,
            "", "", app::KestrelVendorId, 0x0999 },
        { "the third generation", { { "VADEVODO.exe", kForeignProgram } }, false, 1, true, installed,
            "VADEVODO.exe", app::KestrelVendorId, 0x018A },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrayBench b;
        b.bus.vendorId = c.vendorId;
        b.bus.productId = c.productId;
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
        EXPECT_EQ(fs::path(start.program), fs::path(expected)); // either separator on Windows
        EXPECT_EQ(start.argv0, c.argv0);
        EXPECT_EQ(start.workingFolder,
            fs::path(c.program.rfind("ADMIN", 0) == 0 ? expected : installed).parent_path());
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
            EXPECT_TRUE(b.tray.onArrival(b.volume({ { "VADEVODO.exe", kForeignProgram } })));
            EXPECT_FALSE(b.tray.onTimer().has_value());
            EXPECT_FALSE(b.tray.pending().has_value());
            b.tray.setSession(true, false); // unlocked later: the dropped drive stays dropped
            EXPECT_FALSE(b.tray.onTimer().has_value());
            EXPECT_TRUE(b.services.processes.started().empty());
        }
    }
    {
        SCOPED_TRACE("use_autorun 0: the arrival is not even mounted");
        TrayBench b;
        b.services.settings.writeInt("autorun", "use_autorun", 0);
        b.bus.mountRoot = b.volume({ { "VADEVODO.exe", kForeignProgram } }).root;
        EXPECT_FALSE(b.tray.onUnitArrived("vbus:S:1"));
        EXPECT_EQ(b.bus.mounts, 0);
        b.services.settings.writeInt("autorun", "use_autorun", 1);
        EXPECT_TRUE(b.tray.onUnitArrived("vbus:S:1"));
        EXPECT_EQ(b.bus.mounts, 1);
    }
    {
        SCOPED_TRACE("another maker's device: not mounted");
        TrayBench b;
        b.bus.vendorId = 0x0781;
        b.bus.mountRoot = b.volume({ { "VADEVODO.exe", kForeignProgram } }).root;
        EXPECT_FALSE(b.tray.onUnitArrived("vbus:S:1"));
        EXPECT_EQ(b.bus.mounts, 0);
    }
    {
        SCOPED_TRACE("a second arrival replaces the pending one");
        TrayBench b;
        const ArrivedVolume first = b.volume({ { "VADEVODO.exe", kForeignProgram } });
        const fs::path other = b.dir.path() / "other";
        fs::create_directories(other);
        std::ofstream(other / "ZOZEVA.exe") << kNativeProgram;
        EXPECT_TRUE(b.tray.onArrival(first));
        EXPECT_TRUE(b.tray.onArrival({ "vbus:T:1", other.string() }));
        const auto started = b.tray.onTimer();
        ASSERT_TRUE(started.has_value());
        EXPECT_EQ(b.tray.pending(), std::nullopt);
        EXPECT_EQ(b.services.processes.started().size(), 1u);
        EXPECT_EQ(b.services.processes.started().front().program, (other / "ZOZEVA.exe").string());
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
            std::ofstream(b.dir.path() / "programs/KESTREL/pkdl/RAZURIVA.exe") << kNativeProgram;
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
