#pragma once

// Running one command on a drive folder: lock, load, fault injection, controller,
// atomic save, bus entry update. Also plugging into and out of the virtual bus.
//
// Bus folder ($KXRA_VBUS): one file per plugged drive, named by its serial, with
//   dir=/absolute/path/of/the/drive
//   mode=storage|hid
//   volume=open|closed
// written atomically (a hidden ".SERIAL.new" renamed over it) whenever the mode or the
// user unit's visibility changes, so that watchers see arrivals, removals and changes.

#include "vdrive/controller.h"
#include "vdrive/drive_state.h"

#include <optional>
#include <string>

namespace kxra::vdrive {

// Armed faults, counted from 1 after arming; each fires once. 0 = not armed.
struct FaultSettings {
    std::uint64_t count = 0; // commands seen since arming
    std::uint64_t fail = 0, corrupt = 0, drop = 0, unplug = 0;
    bool armed() const { return fail || corrupt || drop || unplug; }
};
std::optional<FaultSettings> loadFaults(const DrivePaths& paths, std::string* error);
bool saveFaults(const DrivePaths& paths, const FaultSettings& faults, std::string* error);
bool clearFaults(const DrivePaths& paths, std::string* error);

enum class Delivery {
    Answered, // the reply (good or a refusal) reached the host
    Failed, // injected failure: the command did not run, the drive reports a hardware error
    Dropped, // the command ran, its reply was lost
    Unplugged, // the drive went away at this command
    NoDevice, // not plugged, or not in the personality the route needs
    BrokenState, // the drive's state file is unreadable or corrupt
};

struct DriveCommandResult {
    Delivery delivery = Delivery::NoDevice;
    CommandReply reply;
    std::string error;
};

// unit 0/1 for the storage personality, -1 for the HID personality.
DriveCommandResult runDriveCommand(const DrivePaths& paths, int unit, std::span<const std::uint8_t> cdb,
    platform::DataDirection direction, std::span<const std::uint8_t> out, std::size_t inLength);

// A GET_DESCRIPTOR request to the drive's USB device. String requests 5, 5, 6, 6, 5, 5 in
// a row switch a drive in its storage personality to its HID personality (saved, bus
// entry rewritten: the device re-enumerates with its HID product id).
struct DescriptorAnswer {
    int error = 0; // -ENODEV not plugged or unreadable, -EIO the switch not saved
    std::vector<std::uint8_t> descriptor; // empty: the drive stalls the request
    bool switched = false; // this request completed the switch
};
DescriptorAnswer answerDescriptorRequest(const DrivePaths& paths, std::uint8_t type, std::uint8_t index);

// Entry text for the bus folder.
std::string busEntryText(const DrivePaths& paths, const DriveState& state);
// Power on into the bus (storage or HID personality); false and a reason on error.
bool plugDrive(const DrivePaths& paths, const std::filesystem::path& busFolder, bool hid, std::string* error);
bool unplugDrive(const DrivePaths& paths, std::string* error);
// Everything a power cycle forgets: open areas, the session, the switch sequence.
void powerCycle(DriveState& state);
// After a change of the mode or of the areas' visibility: rewrites the bus entry.
bool refreshBusEntry(const DrivePaths& paths, const DriveState& state, std::string* error);
// The drive folder named by a bus entry, when the serial is plugged there.
std::optional<DrivePaths> resolveBusEntry(const std::filesystem::path& busFolder, const std::string& serial);

} // namespace kxra::vdrive
