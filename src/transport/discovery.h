#pragma once

// Finding the one attached drive at start-up and choosing the route to it. Discovery
// shows nothing and ends nothing: when it finds no usable drive it returns the messages
// for the person, and its caller (flows/discovery_step.h) shows them and ends the process.
//
// The SCSI route ("drive-letter" route) scans the candidate units (discovery_units.h):
// every unit that answers the inquiry as a secure drive and carries a supported
// controller is grouped into drives by the serial number its info block reports. The
// HID route asks HidDiscovery for the drive's HID personality. A process that may send
// vendor commands through pass-through (root or CAP_SYS_RAWIO) tries the SCSI route
// first; any other process takes the HID route, and so does every process when the
// scan finds no drive with both units.

#include "app/program_state.h"
#include "app/ui_port.h"
#include "platform/host_info.h"
#include "transport/command_layer.h"
#include "transport/hid_discovery.h"
#include "transport/usb_identity.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kxra::transport {

// The unit's logical-unit index from its InfoBlock (byte 385, never above byte 204):
// 0 and the index; 2 the block cannot be read; 3 the index exceeds the bound. The
// output is 255 until known.
[[nodiscard]] int ReadLunIndex(CommandLayer& commands, const DeviceRef& unit, std::uint8_t& index);

// The scan's result, 226 bytes, zero-filled:
//   0          number of distinct drives (0..24)
//   1 + 9k     drive k: number of units recorded
//   2 + 9k + n drive k: marker of its logical unit n (n = 0..7), 0 if none
// A marker stands where a drive letter would: 'C' + the unit's position in `units`,
// the unit addresses (whole-disk nodes) listed beside the table in scan order.
struct DriveCandidate {
    static constexpr std::size_t Size = 226;
    static constexpr std::size_t MaxDrives = 24;
    static constexpr std::size_t MaxUnits = 8;
    std::array<std::uint8_t, Size> bytes {};
    std::vector<std::string> units;

    std::uint8_t driveCount() const { return bytes[0]; }
    std::uint8_t unitCount(std::size_t k) const { return k < MaxDrives ? bytes[1 + 9 * k] : 0; }
    std::uint8_t marker(std::size_t k, std::size_t n) const
    {
        return k < MaxDrives && n < MaxUnits ? bytes[2 + 9 * k + n] : 0;
    }
    // The address of drive k's unit n, "" when none.
    std::string unitAddress(std::size_t k, std::size_t n) const;
    void clear()
    {
        bytes.fill(0);
        units.clear();
    }
};

using LunIdentityKey = std::array<std::uint8_t, 24>;

// The low bytes of the first 12 serial characters, then their high bytes; all zero
// when the block carries no serial (byte 16 = 0). 0; 1 missing argument (a block
// shorter than 528 bytes or no output).
[[nodiscard]] int MakeLunIdentityKey(std::span<const std::uint8_t> infoBlock, LunIdentityKey* key);

// Where the drive's rules file is installed; named when a node refuses access.
inline constexpr const char* UdevRulesFile = "70-kestrel-secure-drive.rules";
// The text shown when a drive node cannot be opened for lack of permission.
std::string permissionMessage(const std::string& node);

class DriveDiscovery {
public:
    DriveDiscovery(
        CommandLayer& commands, app::ProgramState& state, platform::HostInfo& host, UsbIdentity& identity);

    // 0 done (the table may be empty); 1 missing argument; 2 a unit reported an index
    // above its bound, a bound above 8 or an index above 7. scanIncomplete() tells
    // whether a command to a unit of one of our drives failed (the table may lack it).
    [[nodiscard]] int ScanDriveLetters(DriveCandidate* out);
    bool scanIncomplete() const { return m_scanIncomplete; }
    // 0 a secure drive's inquiry; 3 something else; otherwise the inquiry's error.
    [[nodiscard]] int CheckPmapInquiry(const std::string& unit);
    // 0 supported; 1 info block failed; 2 no signature; 16 controller not supported;
    // 4 or 6 the model bytes of controller 0x3022 or 0x3122 are not acceptable.
    [[nodiscard]] int CheckDriveLetter(const std::string& unit);
    // 0 and the unit's index; 1 missing output; 2 info block failed; 3 index above bound.
    [[nodiscard]] int GetLunIndex(const std::string& unit, std::uint8_t* index);

    // Runs the discovery loop. 0: the program state names the drive and its route.
    // -1: no usable drive; *messages (when given) holds what the person is to be told,
    // in the order shown, the last one the reason; the process then ends with -1.
    [[nodiscard]] int DiscoverDrive(std::vector<app::UiMessage>* messages = nullptr);

    // After DiscoverDrive: the HID list of the HID route, and the low-speed flag that
    // the mode check takes (the full-speed flag of entry 0 on the HID route, else 0).
    const HidDeviceList& hidList() const { return m_hidList; }
    bool lowSpeedFlag() const { return m_lowSpeed; }
    const UsbIdentityDetail& identityDetail() const { return m_detail; }

    // The longest wait for the re-enumerated HID personality (real time, through the
    // bus's event source); after it discovery goes on and lets the mode check decide.
    void setArrivalTimeoutMs(unsigned ms) { m_arrivalTimeoutMs = ms; }

private:
    // Notes the reason; -1.
    [[nodiscard]] int fail(app::UiMessage message);
    [[nodiscard]] int discoverRoute(); // DiscoverDrive's loop
    [[nodiscard]] int hidRoute(); // 0 taken; -1 no usable drive
    [[nodiscard]] int letterRoute(); // 0 went on (letters taken or ForceHid set); -1 no usable drive
    void waitForArrival(platform::DeviceEventSource* events);
    void fillIdentity();
    bool anyUsbNodeRefusesAccess(std::string& node);
    bool stillListed(const std::string& unitNode);
    bool onKestrelStorageDevice(const platform::BlockUnitEntry& unit);

    CommandLayer& m_commands;
    app::ProgramState& m_state;
    platform::HostInfo& m_host;
    UsbIdentity& m_identity;
    bool m_scanIncomplete = false;
    std::vector<app::UiMessage> m_messages; // of the run in progress
    HidDiscovery m_hid;
    HidDeviceList m_hidList;
    UsbIdentityDetail m_detail;
    std::unique_ptr<platform::DeviceEventSource> m_events;
    bool m_lowSpeed = false;
    unsigned m_arrivalTimeoutMs = 30000;
};

} // namespace kxra::transport
