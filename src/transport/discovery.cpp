#include "transport/discovery.h"

#include "app/admin_check.h"
#include "app/host_utilities.h"
#include "app/models.h"
#include "platform/log.h"
#include "strings/message_ids.h"
#include "transport/discovery_units.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kxra::transport {

namespace {

constexpr int MsgNotConnected = strings::msg::DriveNotConnected;
constexpr int MsgMultiple = strings::msg::MultipleDrives;
constexpr int MsgFindHidError = strings::msg::FindHidError;

// A command that failed while the units were scanned is tried again this often, after
// this pause, before discovery gives up: one lost command must never send the drive
// into its HID personality, whose unit stays closed to this route.
constexpr int ScanAttempts = 3;
constexpr unsigned ScanRetryPauseMs = 500;

// Controller codes the tool supports (stored on the drive as the byte pairs 22h 30h,
// 22h 31h, 22h 63h).
constexpr std::array<std::uint16_t, 3> SupportedControllers { 0x3022, 0x3122, 0x6322 };

app::UiMessage modelsMessage(int id)
{
    app::UiMessage m;
    m.stringId = id;
    m.args = { std::string(app::AcceptedModelsText) };
    m.icon = app::MessageIcon::Exclamation;
    return m;
}

app::UiMessage errorText(std::string text)
{
    app::UiMessage m;
    m.text = std::move(text);
    m.caption = "Error";
    return m;
}

DeviceRef unitRef(const std::string& node)
{
    return DeviceRef::make(AccessPath::DriveLetter, node);
}

char letterOf(std::uint8_t marker)
{
    return marker != 0 ? static_cast<char>(marker) : '0';
}

} // namespace

std::string DriveCandidate::unitAddress(std::size_t k, std::size_t n) const
{
    const int position = markerPosition(marker(k, n));
    if (position < 0 || static_cast<std::size_t>(position) >= units.size())
        return {};
    return units[static_cast<std::size_t>(position)];
}

int MakeLunIdentityKey(std::span<const std::uint8_t> infoBlock, LunIdentityKey* key)
{
    if (key == nullptr || infoBlock.size() < InfoBlock::Size)
        return 1;
    key->fill(0);
    if (infoBlock[16] == 0)
        return 0;
    // Character count of the string descriptor at 96: length byte, type byte, then
    // 16-bit characters from 98.
    const int m = (static_cast<int>(infoBlock[96]) - 2) / 2;
    const int n = std::min(m, 24);
    for (int i = 0; i < n; ++i)
        (*key)[static_cast<std::size_t>(i)] = infoBlock[static_cast<std::size_t>(98 + 2 * (i % 12) + i / 12)];
    return 0;
}

std::string permissionMessage(const std::string& node)
{
    return "Access to " + node + " was refused. The udev rule " + UdevRulesFile
        + " is missing: install it in /usr/lib/udev/rules.d (or /etc/udev/rules.d) and plug the drive in "
          "again.";
}

DriveDiscovery::DriveDiscovery(
    CommandLayer& commands, app::ProgramState& state, platform::HostInfo& host, UsbIdentity& identity)
    : m_commands(commands)
    , m_state(state)
    , m_host(host)
    , m_identity(identity)
    , m_hid(commands.bus(), commands.clock())
{
}

int DriveDiscovery::CheckPmapInquiry(const std::string& unit)
{
    InquiryData inquiry;
    const int rc = m_commands.CmdInquiry(unitRef(unit), inquiry);
    if (rc != 0)
        return rc;
    return inquiry.hasVendorMark() || inquiry.hasPmapRevision() ? 0 : 3;
}

int DriveDiscovery::CheckDriveLetter(const std::string& unit)
{
    InfoBlock info;
    if (m_commands.CmdReadInfoBlock(unitRef(unit), info) != 0)
        return 1;
    if (!info.hasSignature())
        return 2;
    const std::uint16_t code = info.controllerCode();
    if (std::find(SupportedControllers.begin(), SupportedControllers.end(), code)
        == SupportedControllers.end())
        return 16;
    if (code == 0x3022 && (info.bytes[148] < 1 || info.bytes[149] < 2))
        return 4;
    if (code == 0x3122 && info.bytes[155] != 3 && info.bytes[155] != 6)
        return 6;
    return 0;
}

int ReadLunIndex(CommandLayer& commands, const DeviceRef& unit, std::uint8_t& index)
{
    index = 255;
    InfoBlock info;
    if (commands.CmdReadInfoBlock(unit, info) != 0)
        return 2;
    if (info.unitIndexBound() < info.unitIndex())
        return 3;
    index = info.unitIndex();
    return 0;
}

int DriveDiscovery::GetLunIndex(const std::string& unit, std::uint8_t* index)
{
    if (index == nullptr)
        return 1;
    return ReadLunIndex(m_commands, unitRef(unit), *index);
}

int DriveDiscovery::ScanDriveLetters(DriveCandidate* out)
{
    if (out == nullptr)
        return 1;
    out->clear();
    m_scanIncomplete = false;
    const std::vector<platform::BlockUnitEntry> units = candidateUnits(m_commands.bus());
    for (const auto& u : units)
        out->units.push_back(u.devNode);

    // First pass: the units that answer as a secure drive with a supported controller.
    // A unit of ours whose command failed is remembered: the scan is then incomplete.
    std::vector<std::size_t> candidates;
    bool commandFailed = false;
    for (std::size_t p = 0; p < units.size(); ++p) {
        const int inquiry = CheckPmapInquiry(units[p].devNode);
        const int letter = inquiry == 0 ? CheckDriveLetter(units[p].devNode) : 0;
        if (inquiry == 0 && letter == 0)
            candidates.push_back(p);
        else if ((inquiry != 0 && inquiry != 3) || letter == 1)
            commandFailed = commandFailed || onKestrelStorageDevice(units[p]);
    }

    // Second pass: group them into drives by the serial each unit reports. A unit that
    // left meanwhile fails its read and is skipped.
    std::vector<LunIdentityKey> keys;
    for (std::size_t p : candidates) {
        InfoBlock info;
        if (m_commands.CmdReadInfoBlock(unitRef(units[p].devNode), info) != 0) {
            // A unit that left meanwhile is skipped; one still there did not answer.
            commandFailed = commandFailed || stillListed(units[p].devNode);
            continue;
        }
        LunIdentityKey key {};
        if (MakeLunIdentityKey(info.bytes, &key) != 0)
            continue; // cannot happen: the block has its full size
        const std::uint8_t n = info.unitIndex();
        const std::uint8_t h = info.unitIndexBound();
        if (n > h || h > 8 || n > 7) {
            out->bytes.fill(0); // nothing usable: the route choice sees an empty table
            return 2;
        }
        const auto found = std::find(keys.begin(), keys.end(), key);
        std::size_t k = static_cast<std::size_t>(found - keys.begin());
        if (found == keys.end()) {
            if (keys.size() >= DriveCandidate::MaxDrives)
                continue;
            keys.push_back(key);
            out->bytes[0] = static_cast<std::uint8_t>(keys.size());
        }
        out->bytes[2 + 9 * k + n] = unitMarker(p);
        out->bytes[1 + 9 * k] = static_cast<std::uint8_t>(out->bytes[1 + 9 * k] + 1);
    }
    m_scanIncomplete = commandFailed;
    if (out->driveCount() > 0)
        m_state.DriveFound = 1;
    return 0;
}

bool DriveDiscovery::stillListed(const std::string& unitNode)
{
    for (const auto& unit : m_commands.bus().blockUnits())
        if (unit.devNode == unitNode)
            return true;
    return false;
}

bool DriveDiscovery::onKestrelStorageDevice(const platform::BlockUnitEntry& unit)
{
    if (unit.usbDevicePath.empty())
        return false;
    // A drive in its HID personality presents its units but takes vendor commands only
    // over HID: its refusals on the units are expected, not lost commands.
    for (const auto& usb : m_commands.bus().usbDevices()) {
        if (usb.sysPath != unit.usbDevicePath || usb.vendorId != app::KestrelVendorId)
            continue;
        const app::DriveModel* model = app::findModelByProductId(usb.productId);
        return model == nullptr || usb.productId != model->hidPid;
    }
    return false;
}

int DriveDiscovery::fail(app::UiMessage message)
{
    m_messages.push_back(std::move(message));
    return -1;
}

bool DriveDiscovery::anyUsbNodeRefusesAccess(std::string& node)
{
    for (const auto& usb : m_commands.bus().usbDevices()) {
        if (usb.vendorId != app::KestrelVendorId)
            continue;
        const app::DriveModel* model = app::findModelByProductId(usb.productId);
        if (model == nullptr || !model->accepted)
            continue;
        std::array<std::uint8_t, 18> descriptor {};
        if (m_commands.bus().usbGetDescriptor(usb.devNode, 1, 0, 0, descriptor, 1000) == -EACCES) {
            node = usb.devNode;
            return true;
        }
    }
    for (const auto& h : m_commands.bus().hidNodes()) {
        const app::DriveModel* model = app::findModelByProductId(h.productId);
        if (h.vendorId != app::KestrelVendorId || model == nullptr || !model->accepted)
            continue;
        int error = 0;
        if (!m_commands.bus().openHid(h.devNode, &error) && error == -EACCES) {
            node = h.devNode;
            return true;
        }
    }
    return false;
}

int DriveDiscovery::hidRoute()
{
    // A model table that outgrew the product table would lose models here.
    static_assert(app::acceptedModelCount() <= MaxModels);
    ProductTable products;
    for (const auto& model : app::ModelTable)
        if (model.accepted && !products.add(app::KestrelVendorId, model.storagePid, model.hidPid))
            break;

    // Watch from before the search: the switch into HID mode re-enumerates the drive,
    // and its arrival must not be missed.
    m_events = m_commands.bus().watch();
    for (int attempt = 0;; ++attempt) {
        m_state.ArrivalWait[0] = 1;
        m_state.ArrivalWait[1] = 0;
        bool found = false;
        const int rc = m_hid.FindHIDDevice(m_hidList, products, found);
        if (found)
            m_state.DriveFound = 1;
        if (rc == 15)
            return fail(modelsMessage(MsgMultiple));
        if (rc != 0) {
            if (attempt == 0) {
                app::WaitWithTimer(m_state, m_commands.clock(), 60000);
                continue;
            }
            std::string node;
            if (anyUsbNodeRefusesAccess(node))
                m_messages.push_back(errorText(permissionMessage(node)));
            char code[16];
            std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(rc));
            app::UiMessage m;
            m.stringId = MsgFindHidError;
            m.args = { code };
            m.caption = "Error";
            return fail(m);
        }
        break;
    }
    if (m_hidList.count() == 0) {
        // A drive whose nodes this user may not open looks absent: say what is missing.
        std::string node;
        if (anyUsbNodeRefusesAccess(node))
            return fail(errorText(permissionMessage(node)));
        return fail(modelsMessage(MsgNotConnected));
    }
    const std::string path = m_hidList.hidPath(0);
    int error = 0;
    if (!m_commands.bus().openHid(path, &error) && error == -EACCES)
        return fail(errorText(permissionMessage(path)));
    m_state.Device = DeviceRef::make(AccessPath::Hid, path);
    app::setDevPathText(m_state.UserDevPath, path);
    app::WaitWithTimer(m_state, m_commands.clock(), 2000);
    return 0;
}

int DriveDiscovery::letterRoute()
{
    DriveCandidate table;
    int scanned = ScanDriveLetters(&table);
    // A drive is usable when its units 0 and 1 were both recorded (and nothing else).
    auto usable = [&](std::size_t k) {
        return table.unitCount(k) == 2 && table.marker(k, 0) != 0 && table.marker(k, 1) != 0;
    };
    // No usable drive because a unit of ours did not answer: that is no reason to switch
    // the drive to its HID personality. Scan again; then say so.
    auto incomplete
        = [&] { return m_scanIncomplete && !(table.driveCount() >= 1 && (usable(0) || usable(1))); };
    for (int attempt = 1; incomplete() && attempt < ScanAttempts; ++attempt) {
        KXRA_LOG() << "a unit of the drive did not answer during the scan; scanning again";
        m_commands.clock().sleepMs(ScanRetryPauseMs);
        scanned = ScanDriveLetters(&table);
    }
    if (incomplete())
        return fail(
            errorText("The drive did not answer its commands. Unplug it, plug it in again and retry."));
    if (scanned == 2)
        KXRA_LOG() << "unit numbering inconsistent; trying the HID route";
    const std::size_t n = table.driveCount();
    std::optional<std::size_t> chosen;
    if (n > 2)
        return fail(modelsMessage(MsgMultiple));
    if (n == 1) {
        if (usable(0))
            chosen = 0;
        else
            m_state.ForceHid = true;
    } else if (n == 2) {
        if (usable(0) && table.unitCount(1) == 1)
            chosen = 0;
        else if (table.unitCount(0) == 1 && usable(1))
            chosen = 1;
        else
            return fail(modelsMessage(MsgMultiple));
    } else {
        m_state.ForceHid = true;
    }
    if (!chosen)
        return 0;

    const std::string user = table.unitAddress(*chosen, 0);
    const std::string manage = table.unitAddress(*chosen, 1);
    m_state.Device = DeviceRef::make(AccessPath::DriveLetter, manage);
    app::setDevPathText(m_state.UserDevPath, user);
    m_state.UserDriveLetter = letterOf(table.marker(*chosen, 0));
    m_state.ManageDriveLetter = letterOf(table.marker(*chosen, 1));
    for (const auto& unit : m_commands.bus().blockUnits()) {
        const std::string mount = unit.mountPoints.empty() ? std::string() : unit.mountPoints.front();
        if (unit.devNode == user)
            m_state.UserMountPoint = mount;
        if (unit.devNode == manage)
            m_state.ManageMountPoint = mount;
    }
    return 0;
}

void DriveDiscovery::waitForArrival(platform::DeviceEventSource* events)
{
    const std::string path = m_hidList.hidPath(0);
    std::string usbPath;
    for (const auto& h : m_commands.bus().hidNodes())
        if (h.devNode == path)
            usbPath = h.usbDevicePath;
    auto arrival = [&](const platform::DeviceEvent& e) {
        if (e.kind == platform::DeviceEventKind::Removed)
            return false;
        return (!path.empty() && e.devNode == path) || (!usbPath.empty() && e.sysPath == usbPath);
    };

    // The desktop's arrival handling may clear the first byte too; either ends the wait.
    constexpr unsigned SliceMs = 250;
    const unsigned slices = std::max(1u, m_arrivalTimeoutMs / SliceMs);
    bool arrived = false;
    for (unsigned i = 0; i < slices && m_state.ArrivalWait[0] != 0; ++i) {
        const auto e = events != nullptr ? events->next(SliceMs) : std::nullopt;
        if (events == nullptr)
            m_commands.clock().sleepMs(SliceMs);
        if (e && arrival(*e)) {
            arrived = true;
            break;
        }
    }
    if (!arrived && m_state.ArrivalWait[0] != 0)
        KXRA_LOG() << "the HID personality did not announce itself; going on";
    m_state.ArrivalWait[0] = 0;
    m_state.ArrivalWait[1] = 0;
    app::WaitWithTimer(m_state, m_commands.clock(), 2000);
    // Another arrival of the drive meanwhile (it left and came back): it is still
    // settling. The events that belong to the first arrival (the USB device and its
    // HID node) do not count.
    bool left = false;
    while (events != nullptr) {
        const auto e = events->next(0);
        if (!e)
            break;
        if (e->kind == platform::DeviceEventKind::Removed
            && ((!path.empty() && e->devNode == path) || (!usbPath.empty() && e->sysPath == usbPath)))
            left = true;
        else if (left && arrival(*e))
            m_state.ArrivalWait[1] = 1;
    }
    if (m_state.ArrivalWait[1] != 0) {
        m_state.ArrivalWait[1] = 0;
        app::WaitWithTimer(m_state, m_commands.clock(), 3000);
    }
}

void DriveDiscovery::fillIdentity()
{
    // Windows waits here for its "new hardware" window to close; this system has no
    // such window, so the step is empty. Without the device tree the lookups answer 100
    // and the drive simply has no USB identity (no safe removal).
    if (m_identity.LoadSetupApi() > 1)
        KXRA_LOG() << "the device tree cannot be read; no USB identity for the drive";
    m_detail = UsbIdentityDetail {};
    int rc = 0;
    for (unsigned flags : { 0u, IdentityFlagGrandparent }) {
        for (const auto& model : app::ModelTable) {
            if (!model.accepted)
                continue;
            m_state.UsbDrive.clear();
            m_detail = UsbIdentityDetail {};
            rc = m_identity.GetUsbDriveIdentity(m_state.UsbDrive, app::KestrelVendorId,
                flags == 0 ? model.storagePid : model.hidPid, flags, &m_detail);
            if (rc != 0)
                break;
        }
        if (rc != 0)
            break;
    }
    if (m_state.Device.bHid == AccessPath::Hid) {
        m_state.UserDriveLetter = letterOf(m_state.UsbDrive.unit0Letter());
        m_state.ManageDriveLetter = letterOf(m_state.UsbDrive.unit1Letter());
        m_state.UserMountPoint = m_detail.mountPoint[0];
        m_state.ManageMountPoint = m_detail.mountPoint[1];
    }
}

int DriveDiscovery::DiscoverDrive(std::vector<app::UiMessage>* messages)
{
    m_messages.clear();
    const int result = discoverRoute();
    if (messages != nullptr)
        *messages = std::move(m_messages);
    m_messages.clear();
    return result;
}

int DriveDiscovery::discoverRoute()
{
    bool hidTaken = false;
    for (;;) {
        bool useHid = m_state.ForceHid;
        if (!m_state.ForceHid) {
            int isAdmin = 1;
            if (app::CheckPCIsAdmin(m_host, &isAdmin) != 0)
                return fail(errorText("SYSTEM-ERROR: CheckPCIsAdmin"));
            useHid = isAdmin == 0;
        }
        if (useHid) {
            if (hidRoute() != 0)
                return -1;
            hidTaken = true;
        } else if (m_state.Device.bHid == AccessPath::DriveLetter) {
            if (letterRoute() != 0)
                return -1;
        }
        if (m_state.ForceHid && !hidTaken)
            continue;
        break;
    }

    if (hidTaken) {
        if (m_hidList.alreadyHid(0))
            m_state.ArrivalWait[0] = 0;
        else
            waitForArrival(m_events.get());
    }
    m_events.reset();
    fillIdentity();
    m_lowSpeed = hidTaken && m_hidList.fullSpeed(0);
    return 0;
}

} // namespace kxra::transport
