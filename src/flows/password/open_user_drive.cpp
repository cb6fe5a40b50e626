#include "antivirus/start_antivirus.h"
#include "app/host_utilities.h"
#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/password/cut_change.h"
#include "flows/password/unit_volume.h"
#include "flows/password/unlock.h"
#include "platform/log.h"
#include "strings/message_ids.h"

#include <cerrno>

namespace kxra::flows {

namespace {

const platform::BlockUnitEntry* findUnit(
    const std::vector<platform::BlockUnitEntry>& units, const std::string& node)
{
    for (const auto& unit : units) {
        if (unit.devNode == node)
            return &unit;
    }
    return nullptr;
}

} // namespace

void ShowFormatInterrupted(PasswordFlow& flow)
{
    std::string text = "The user-drive holds no file system: its last format was interrupted. ";
    drive::ConfigPage p5 {};
    if (flow.ctx.state.UserModeDrive)
        text += "Run the \"Full Format\" again to finish it.";
    else if (flow.drive.loadPage(drive::page::InitialCopy, p5) == 0
        && drive::HAP5(p5).initialFirstUseState() == 2)
        text += "Run the \"User Format\" again to finish it.";
    else
        text
            += "Run the \"User Format\" again to finish it; it asks for the Initial Password set by Manager.";
    flow.ctx.ui.showMessage(app::UiMessage { 0, {}, text, {}, app::MessageIcon::Exclamation });
}

bool ClearStaleUserMount(PasswordFlow& flow)
{
    bool open = false;
    if (flow.drive.privateAreaOpen(open) != 0 || open)
        return true; // an open area's mount is its own
    auto& devices = flow.ctx.platform.devices;
    const std::string node = UserUnitNode(devices, flow.ctx.state);
    const auto units = devices.blockUnits();
    const auto* unit = findUnit(units, node);
    if (unit == nullptr || unit->mountPoints.empty())
        return true;
    const std::string mountPoint = unit->mountPoints.front();
    const int unmounted = devices.unmountUnit(node);
    if (unmounted == 0 || unmounted == -ENOSYS)
        return true;
    flow.ctx.ui.showMessage(app::UiMessage { 0, {},
        "The user-drive is still mounted at " + mountPoint
            + " from before it was closed, and it cannot be unmounted now. Close the programs that use it "
              "and try again.",
        {}, app::MessageIcon::Exclamation });
    return false;
}

void NoteManageMountPoint(PasswordFlow& flow)
{
    const auto units = flow.ctx.platform.devices.blockUnits();
    const auto* unit = findUnit(units, flow.ctx.state.Device.path());
    if (unit != nullptr && !unit->mountPoints.empty())
        flow.ctx.state.ManageMountPoint = unit->mountPoints.front();
}

std::string UserUnitNode(platform::DeviceBus& devices, const app::ProgramState& state)
{
    const std::string path = app::devPathText(state.UserDevPath);
    if (state.Device.bHid != app::AccessPath::Hid)
        return path;
    std::string usbDevice;
    for (const auto& hid : devices.hidNodes()) {
        if (hid.devNode == path || hid.devNode == state.Device.path())
            usbDevice = hid.usbDevicePath;
    }
    if (usbDevice.empty())
        return {};
    for (const auto& unit : devices.blockUnits()) {
        if (unit.usbDevicePath == usbDevice && unit.lun == 0)
            return unit.devNode;
    }
    return {};
}

int MakeUserVolumeAvailable(PasswordFlow& flow, unsigned timeoutMs)
{
    auto& devices = flow.ctx.platform.devices;
    std::string mountPoint;
    // On the HID route the unit may come up a moment after the area opened.
    const int rc = WaitForUnitVolume(
        devices, flow.ctx.platform.clock, [&] { return UserUnitNode(devices, flow.ctx.state); }, timeoutMs,
        mountPoint);
    if (rc == 0)
        flow.ctx.state.UserMountPoint = mountPoint;
    return rc;
}

FlowResult OpenUserDrive(PasswordFlow& flow, std::uint8_t event)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    if (event != unlock_event::Unlocked) {
        if (flow.drive.checkDriveIdentity(ui, true) != 1)
            return endProcess(flow, -1);
        flow.facts.Title = formatText(strings::msg::OpeningUserDrive);
        ui.setControlText(control::Title, flow.facts.Title);
    }
    state.SessionReady = false;
    flow.facts.AreaWantsPrevious = false;
    flow.facts.UnitNeedsFormat = false;
    if (!ClearStaleUserMount(flow)) {
        state.SessionReady = true;
        return FlowResult::stopped();
    }
    switch (OpenAreaWithTypedPassword(flow)) {
    case AreaOpening::Opened:
        break;
    case AreaOpening::RefusesTyped:
        flow.facts.AreaWantsPrevious = true;
        ui.showMessage(app::UiMessage { 0, {},
            "The last password change of this drive was interrupted: its user area still takes the "
            "previous password. Type the previous password to finish the change.",
            {}, app::MessageIcon::Exclamation });
        state.SessionReady = true;
        return FlowResult::stopped();
    case AreaOpening::Failed:
        // The unit did not open: no event, nothing shown as open, the dialog stays.
        showSystemError(ui, "SDM_OpenPrivate");
        state.SessionReady = true;
        return FlowResult::stopped();
    }
    const std::array<std::uint8_t, 16> noText {};
    // A record that could not be written was told; the unit is open all the same.
    static_cast<void>(flow.drive.writeOperationLog(ui, event, noText));

    drive::ConfigPage p3 {};
    const bool pageRead = flow.drive.loadPage(3, p3) == 0;
    const bool showWindow = !pageRead || !drive::HAP3(p3).suppressUserDriveWindow();
    flow.facts.UserDriveWindowSuppressed = !showWindow;
    if (const int available = MakeUserVolumeAvailable(flow); available != 0) {
        // The unit opened but its volume did not appear (no medium, mount refused, a
        // route that cannot present it): never leave it open unseen.
        closeUserArea(flow);
        state.UserMountPoint.clear();
        state.SessionReady = true;
        if (available == kUnitWithoutFileSystem) {
            flow.facts.UnitNeedsFormat = true;
            ShowFormatInterrupted(flow);
        } else {
            showSystemError(ui, "MountUserDrive");
        }
        return FlowResult::stopped();
    }
    NoteManageMountPoint(flow);
    // Models without the antivirus have no template and no program: nothing to start.
    if (state.AntivirusModel && !flow.facts.AntivirusBoxChecked) {
        auto& platform = flow.ctx.platform;
        antivirus::StartAntivirus(antivirus::AntivirusHost { ui, platform.volumes, platform.attributes,
                                      platform.processes, platform.clock },
            antivirus::AntivirusUnits { state.UserMountPoint, state.ManageMountPoint });
    }
    if (showWindow)
        flow.ctx.platform.processes.openWithDesktop(state.UserMountPoint);

    // After the unlock: give the system a moment with the new volume, then start the
    // configured program. (The Autorun.inf handling has no part on this system's flow
    // yet; the monitor follows in the dialog.)
    app::WaitWithTimer(state, flow.ctx.platform.clock, state.IsWindows2000 ? 3000 : 1000);
    // Nothing is shown when it does not start; the unlock stands.
    if (pageRead && StartConfiguredProgram(flow, drive::HAP3(p3).autoStartProgram()) < 0)
        KXRA_LOG() << "the administrator's program was not started";
    return FlowResult::done();
}

} // namespace kxra::flows
