#include "flows/autorun/tray_autorun.h"

#include "app/models.h"
#include "flows/autorun/autorun_install.h"
#include "flows/flow_messages.h"
#include "platform/log.h"
#include "platform/native_program.h"
#include "strings/message_ids.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

namespace kxra::flows {

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 3> kToolNames { "VADEVODO.exe", "ZARUDEDI_R.exe", "ZOZEVA.exe" };

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> firstTool(const std::string& root)
{
    for (const char* name : kToolNames) {
        if (auto found = findFileIgnoringCase(root, name))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<ArrivedVolume> mountArrivedUnit(platform::DeviceBus& bus, const std::string& node)
{
    for (const auto& unit : bus.blockUnits()) {
        const bool isPartition
            = std::find(unit.partitions.begin(), unit.partitions.end(), node) != unit.partitions.end();
        if (unit.devNode != node && !isPartition)
            continue;
        if (!unit.hasMedium)
            return std::nullopt;
        if (!unit.mountPoints.empty())
            return ArrivedVolume { unit.devNode, unit.mountPoints.front() };
        std::string mountPoint;
        const int rc = bus.mountUnit(unit.devNode, mountPoint);
        if (rc != 0 || mountPoint.empty()) {
            KXRA_LOG() << "arrived unit" << unit.devNode.c_str() << "not mounted:" << rc;
            return std::nullopt;
        }
        return ArrivedVolume { unit.devNode, mountPoint };
    }
    return std::nullopt;
}

std::optional<std::string> findFileIgnoringCase(const std::string& folder, const std::string& name)
{
    const std::string wanted = lower(name);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (lower(entry.path().filename().string()) == wanted && entry.is_regular_file(error))
            return entry.path().string();
    }
    return std::nullopt;
}

bool volumeWritable(platform::DeviceBus& bus, const ArrivedVolume& volume)
{
    const std::string probe = (fs::path(volume.root) / kProbeFolderName).string();
    if (bus.makeFolderOnUnit(volume.unitNode, probe) != 0)
        return false;
    std::error_code ignored;
    fs::remove(probe, ignored); // the empty folder just made
    return true;
}

std::string adminProgramPath(platform::SpecialFolders& folders, int target)
{
    const char* relative = target == 2 ? "KESTREL/pkdl/RAZURIVA.exe"
        : target == 3                  ? "KESTREL/pkd/ZORORED.exe"
                                       : nullptr;
    if (!relative)
        return {};
    const std::string base = folders.path(platform::SpecialFolder::ProgramFiles).value_or("/opt");
    return base + "/" + relative;
}

bool unitOfOurDrive(platform::DeviceBus& bus, const std::string& node)
{
    std::string usbDevice;
    for (const auto& unit : bus.blockUnits()) {
        const bool isPartition
            = std::find(unit.partitions.begin(), unit.partitions.end(), node) != unit.partitions.end();
        if (unit.devNode == node || isPartition)
            usbDevice = unit.usbDevicePath;
    }
    if (usbDevice.empty())
        return false;
    for (const auto& device : bus.usbDevices()) {
        if (device.sysPath == usbDevice)
            return device.vendorId == app::KestrelVendorId
                && app::findModelByProductId(device.productId) != nullptr;
    }
    return false;
}

TrayAutoRun::TrayAutoRun(platform::Platform& platform, std::string installedTool)
    : m_platform(platform)
    , m_installedTool(std::move(installedTool))
{
}

bool TrayAutoRun::onUnitArrived(const std::string& node)
{
    if (m_platform.settings.readInt("autorun", "use_autorun").value_or(1) == 0)
        return false;
    if (!unitOfOurDrive(m_platform.devices, node)) {
        KXRA_LOG() << "arrived unit of another device ignored:" << node.c_str();
        return false;
    }
    const auto volume = mountArrivedUnit(m_platform.devices, node);
    return volume && onArrival(*volume);
}

bool TrayAutoRun::onArrival(const ArrivedVolume& volume)
{
    if (m_platform.settings.readInt("autorun", "use_autorun").value_or(1) == 0)
        return false;
    if (!unitOfOurDrive(m_platform.devices, volume.unitNode))
        return false;
    if (!firstTool(volume.root))
        return false;
    if (volumeWritable(m_platform.devices, volume)) {
        KXRA_LOG() << "writable volume with the tool ignored:" << volume.root.c_str();
        return false;
    }
    m_pending = volume;
    return true;
}

std::optional<platform::ProcessStart> TrayAutoRun::onTimer()
{
    auto volume = std::exchange(m_pending, std::nullopt);
    if (!volume)
        return std::nullopt;
    if (!m_consoleAttached || m_locked) {
        KXRA_LOG() << "arrival dropped: the session is locked or not in front";
        return std::nullopt;
    }
    auto command = launchCommand(*volume);
    if (!command)
        return std::nullopt;
    // A failed start is silent, as every failure of the launch.
    if (!m_platform.processes.start(*command))
        return std::nullopt;
    return command;
}

std::optional<platform::ProcessStart> TrayAutoRun::launchCommand(const ArrivedVolume& volume)
{
    const long long target = m_platform.settings.readInt("autorun", "target").value_or(1);
    std::optional<std::string> tool = findFileIgnoringCase(volume.root, kToolNames[0]);
    if (!tool) {
        tool = findFileIgnoringCase(volume.root, kToolNames[1]);
        if (tool && target != 1)
            return std::nullopt;
    }
    if (!tool)
        tool = findFileIgnoringCase(volume.root, kToolNames[2]);
    if (!tool || volumeWritable(m_platform.devices, volume))
        return std::nullopt;

    platform::ProcessStart start;
    if (target == 2 || target == 3) {
        start.program = adminProgramPath(m_platform.folders, static_cast<int>(target));
        start.workingFolder = fs::path(start.program).parent_path().string();
        return start;
    }
    if (platform::isNativeProgram(*tool)) {
        start.program = *tool;
    } else {
        // A program of another system cannot run here: the installed tool stands in for it.
        start.program = m_installedTool;
        start.argv0 = kPasswordToolName;
    }
    // Not the drive's root: a program whose working folder lies on the drive keeps it
    // from being ejected. The tool relocates itself into the instance folder anyway, and
    // the drive's own copy ends as soon as it has started the relocated one.
    start.workingFolder = fs::path(m_installedTool).parent_path().string();
    return start;
}

void TrayAutoRun::setSession(bool active, bool locked)
{
    m_consoleAttached = active;
    m_locked = locked;
}

UninstallOutcome OnUninstall(platform::Platform& platform, app::UiPort& ui,
    const std::function<void()>& removeIcon, AutostartKind kind)
{
    if (!ui.askYesNo(app::UiMessage {
            strings::msg::AutoRunUninstallQuestion, {}, {}, {}, app::MessageIcon::Question })) {
        showText(ui, strings::msg::AutoRunUninstallCancelled);
        return UninstallOutcome::Cancelled;
    }
    const auto places = autoRunPlaces(platform.folders, kind);
    if (!places) {
        ui.showMessage(app::UiMessage { 0, {}, "Error:SHGetSpecialFolderPath", {}, app::MessageIcon::None });
        return UninstallOutcome::Stopped;
    }
    std::error_code ignored; // a part already gone is uninstalled as well
    if (!places->entry.empty())
        fs::remove(places->entry, ignored);
    // A read-only copy is deleted too, as the system's delete is refused for one.
    fs::permissions(places->program, fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove(places->program, ignored);
    if (removeIcon)
        removeIcon();
    showText(ui, strings::msg::AutoRunUninstalled);
    return UninstallOutcome::Uninstalled;
}

} // namespace kxra::flows
