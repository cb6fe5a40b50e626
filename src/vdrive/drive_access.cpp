#include "vdrive/drive_access.h"

#include "vdrive/bus_entry.h"
#include "vdrive/regular_file.h"
#include "vdrive/usb_descriptors.h"
#include "vdrive/user_volume.h"
#include "vdrive/utf8_path.h"

#include <cerrno>
#include <sstream>
#include <system_error>

namespace kxra::vdrive {

using platform::DataDirection;

std::optional<FaultSettings> loadFaults(const DrivePaths& paths, std::string* error)
{
    std::error_code ec;
    if (!std::filesystem::exists(paths.faults(), ec))
        return FaultSettings {};
    auto text = readWholeFile(paths.faults());
    if (!text) {
        if (error)
            *error = "cannot read " + paths.faults().string();
        return std::nullopt;
    }
    FaultSettings f;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::uint64_t value = 0;
        try {
            value = std::stoull(line.substr(eq + 1));
        } catch (...) {
            if (error)
                *error = "corrupt fault file " + paths.faults().string();
            return std::nullopt;
        }
        if (key == "count")
            f.count = value;
        else if (key == "fail")
            f.fail = value;
        else if (key == "corrupt")
            f.corrupt = value;
        else if (key == "drop")
            f.drop = value;
        else if (key == "unplug")
            f.unplug = value;
    }
    return f;
}

bool saveFaults(const DrivePaths& paths, const FaultSettings& f, std::string* error)
{
    std::ostringstream o;
    o << "count=" << f.count << "\nfail=" << f.fail << "\ncorrupt=" << f.corrupt << "\ndrop=" << f.drop
      << "\nunplug=" << f.unplug << "\n";
    return writeFileAtomic(paths.faults(), o.str(), error);
}

bool clearFaults(const DrivePaths& paths, std::string* /*error*/)
{
    std::error_code ec;
    std::filesystem::remove(paths.faults(), ec);
    return !ec;
}

std::string busEntryText(const DrivePaths& paths, const DriveState& state)
{
    std::ostringstream o;
    o << "dir=" << std::filesystem::absolute(paths.dir).lexically_normal().string() << "\n";
    o << "mode=" << (state.hidMode ? "hid" : "storage") << "\n";
    o << "volume=" << (state.areas[0].open ? "open" : "closed") << "\n";
    return o.str();
}

void powerCycle(DriveState& state)
{
    for (auto& a : state.areas)
        a.open = false;
    state.session = SessionState {};
    state.switchProgress = 0;
    state.hidMode = false;
    for (auto& p : state.pages)
        p.initPending = false;
}

bool refreshBusEntry(const DrivePaths& paths, const DriveState& state, std::string* error)
{
    if (state.busFolder.empty())
        return true;
    const std::filesystem::path bus = pathOfUtf8(state.busFolder);
    std::filesystem::path entry = bus / state.serial;
    std::error_code ec;
    if (!std::filesystem::exists(entry, ec))
        return true;
    std::string text = busEntryText(paths, state);
    auto old = readRegularFile(entry, kMaxBusEntryBytes);
    if (old && *old == text)
        return true;
    // Written under a hidden name first so that watchers never see half an entry.
    std::filesystem::path hidden = bus / ("." + state.serial);
    if (!writeFileAtomic(hidden, text, error))
        return false;
    std::filesystem::rename(hidden, entry, ec);
    if (ec && error)
        *error = "cannot update bus entry " + entry.string() + ": " + ec.message();
    return !ec;
}

bool plugDrive(const DrivePaths& paths, const std::filesystem::path& busFolder, bool hid, std::string* error)
{
    DriveLock lock(paths);
    auto state = loadState(paths, error);
    if (!state)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(busFolder, ec);
    if (!state->busFolder.empty()
        && std::filesystem::exists(pathOfUtf8(state->busFolder) / state->serial, ec)) {
        if (error)
            *error = "the drive is already plugged into " + state->busFolder;
        return false;
    }
    if (std::filesystem::exists(busFolder / state->serial, ec)) {
        if (error)
            *error = "another drive with serial " + state->serial + " is plugged into " + busFolder.string();
        return false;
    }
    recoverUserVolume(paths);
    powerCycle(*state);
    state->busFolder.clear();
    followUserUnit(paths, *state, true); // a mount left from an earlier plug ends
    state->hidMode = hid;
    state->busFolder = std::filesystem::absolute(busFolder).lexically_normal().string();
    followUserUnit(paths, *state, false);
    if (!saveState(paths, *state, error))
        return false;
    std::filesystem::path hidden = busFolder / ("." + state->serial);
    if (!writeFileAtomic(hidden, busEntryText(paths, *state), error))
        return false;
    std::filesystem::rename(hidden, busFolder / state->serial, ec);
    if (ec) {
        if (error)
            *error = "cannot plug: " + ec.message();
        return false;
    }
    return true;
}

static bool unplugLocked(const DrivePaths& paths, DriveState& state, std::string* error)
{
    if (!state.busFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove(pathOfUtf8(state.busFolder) / state.serial, ec);
    }
    const bool wasVisible = userUnitVisible(state);
    powerCycle(state);
    state.busFolder.clear();
    followUserUnit(paths, state, wasVisible);
    return saveState(paths, state, error);
}

bool unplugDrive(const DrivePaths& paths, std::string* error)
{
    DriveLock lock(paths);
    auto state = loadState(paths, error);
    if (!state)
        return false;
    recoverUserVolume(paths);
    return unplugLocked(paths, *state, error);
}

std::optional<BusEntry> parseBusEntry(std::string_view text)
{
    if (text.size() > kMaxBusEntryBytes || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    BusEntry entry;
    bool haveDir = false, haveMode = false, haveVolume = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "dir") {
            // An absolute path of this system: "/..." here, "C:\\..." on Windows.
            if (haveDir || value.empty() || !pathOfUtf8(std::string(value)).is_absolute())
                return std::nullopt;
            entry.dir = pathOfUtf8(std::string(value));
            haveDir = true;
        } else if (key == "mode") {
            if (haveMode || (value != "storage" && value != "hid"))
                return std::nullopt;
            entry.hid = value == "hid";
            haveMode = true;
        } else if (key == "volume") {
            if (haveVolume || (value != "open" && value != "closed"))
                return std::nullopt;
            entry.volumeOpen = value == "open";
            haveVolume = true;
        } // other keys: left for later versions
    }
    if (!haveDir)
        return std::nullopt;
    return entry;
}

std::optional<DrivePaths> resolveBusEntry(const std::filesystem::path& busFolder, const std::string& serial)
{
    // A name of the bus folder itself: no separator of any system, no drive letter.
    if (serial.empty() || serial.find_first_of("/\\:") != std::string::npos || serial[0] == '.')
        return std::nullopt;
    auto text = readRegularFile(busFolder / serial, kMaxBusEntryBytes);
    if (!text)
        return std::nullopt;
    auto entry = parseBusEntry(*text);
    if (!entry)
        return std::nullopt;
    return DrivePaths { entry->dir };
}

DriveCommandResult runDriveCommand(const DrivePaths& paths, int unit, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<const std::uint8_t> out, std::size_t inLength)
{
    DriveCommandResult result;
    DriveLock lock(paths);
    if (!lock.locked()) {
        result.delivery = Delivery::BrokenState;
        result.error = "cannot lock " + paths.lock().string();
        return result;
    }
    auto state = loadState(paths, &result.error);
    if (!state) {
        result.delivery = Delivery::BrokenState;
        return result;
    }
    // In its HID personality the drive still presents its units (one device level
    // lower), but takes its vendor commands (opcodes FFh and 06h) only over HID.
    const bool vendorCommand = !cdb.empty() && (cdb[0] == 0xFF || cdb[0] == 0x06);
    const bool refused = unit < 0 ? !state->hidMode : state->hidMode && vendorCommand;
    if (state->busFolder.empty() || refused) {
        result.delivery = Delivery::NoDevice;
        return result;
    }
    recoverUserVolume(paths);
    auto faults = loadFaults(paths, &result.error);
    if (!faults) {
        result.delivery = Delivery::BrokenState;
        return result;
    }
    bool corrupt = false, drop = false;
    if (faults->armed()) {
        const std::uint64_t n = ++faults->count;
        bool unplug = faults->unplug == n, fail = faults->fail == n;
        corrupt = faults->corrupt == n;
        drop = faults->drop == n;
        if (unplug)
            faults->unplug = 0;
        if (fail)
            faults->fail = 0;
        if (corrupt)
            faults->corrupt = 0;
        if (drop)
            faults->drop = 0;
        // Once every armed fault has fired the setting goes away.
        if (!(faults->armed() ? saveFaults(paths, *faults, &result.error)
                              : clearFaults(paths, &result.error))) {
            result.delivery = Delivery::BrokenState;
            return result;
        }
        if (unplug) {
            unplugLocked(paths, *state, &result.error);
            result.delivery = Delivery::Unplugged;
            return result;
        }
        if (fail) {
            result.delivery = Delivery::Failed;
            result.reply = refuse(sense::kInternalFailure);
            return result;
        }
    }
    const std::string before = serializeState(*state);
    const bool wasOpen = state->areas[0].open;
    const bool wasHid = state->hidMode;
    const bool wasVisible = userUnitVisible(*state);
    std::vector<std::uint8_t> garbled;
    if (corrupt && !out.empty()) {
        // A corrupted data phase towards the drive: every byte flipped.
        garbled.assign(out.begin(), out.end());
        for (auto& b : garbled)
            b ^= 0xA5;
        out = garbled;
    }
    Controller controller(*state, paths);
    result.reply = controller.execute(unit, cdb, direction, out, inLength);
    if (corrupt)
        for (auto& b : result.reply.data)
            b ^= 0xA5;
    followUserUnit(paths, *state, wasVisible);
    if (serializeState(*state) != before) {
        if (!saveState(paths, *state, &result.error)) {
            result.delivery = Delivery::BrokenState;
            return result;
        }
        if (state->areas[0].open != wasOpen || state->hidMode != wasHid)
            refreshBusEntry(paths, *state, nullptr);
    }
    result.delivery = drop ? Delivery::Dropped : Delivery::Answered;
    return result;
}

} // namespace kxra::vdrive

namespace kxra::vdrive {

DescriptorAnswer answerDescriptorRequest(const DrivePaths& paths, std::uint8_t type, std::uint8_t index)
{
    DescriptorAnswer answer;
    DriveLock lock(paths);
    auto state = loadState(paths, nullptr);
    if (!state || state->busFolder.empty()) {
        answer.error = -ENODEV;
        return answer;
    }
    answer.descriptor = usbDescriptor(*state, type, index);
    static constexpr std::uint8_t kSequence[6] = { 5, 5, 6, 6, 5, 5 };
    int progress = state->switchProgress;
    if (type == 3 && !state->hidMode && index == kSequence[progress])
        ++progress;
    else
        progress = (type == 3 && index == 5) ? 1 : 0;
    if (progress == 6) {
        progress = 0;
        state->hidMode = true;
        state->session = SessionState {};
        answer.switched = true;
    }
    if (progress != state->switchProgress || answer.switched) {
        state->switchProgress = progress;
        if (!saveState(paths, *state, nullptr)) {
            answer.error = -EIO;
            return answer;
        }
        if (answer.switched)
            refreshBusEntry(paths, *state, nullptr);
    }
    return answer;
}

} // namespace kxra::vdrive
