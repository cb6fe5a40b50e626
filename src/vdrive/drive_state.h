#pragma once

// The persistent state of one virtual drive's controller and its text form.
// A drive is a folder:
//   DIR/state       controller state (this record), replaced atomically
//   DIR/lun0.img    sectors of the user unit (sparse)
//   DIR/lun1.img    sectors of the management unit (sparse)
//   DIR/volume/     mount point of the user unit while area 0 is open
//   DIR/manage/     mount point of the management unit
//   DIR/faults      armed fault injection (absent: none)
//   DIR/lock        flock that serialises processes using the drive
//   DIR/admin-key.txt  the administrator's key pair (n=, e=, d=, big-endian hex)

#include "app/models.h"
#include "platform/file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kxra::vdrive {

// The fixed password an area carries after a reset or when prepared without one.
inline constexpr std::array<std::uint8_t, 16> kTemporaryPassword
    = { 'X', 'Z', 'Q', 'G', 'u', 'e', 's', 't', 'H', 'o', 'l', 'd', 'K', 'e', 'y', 0 };
inline constexpr std::uint16_t kDefaultVendorId = app::KestrelVendorId; // "KX"

struct AreaState {
    std::array<std::uint8_t, 16> password {};
    std::uint32_t protectWord = 0; // status word 1: non-zero while password-protected
    bool open = false; // status word 2
    std::uint16_t attributes = 0; // bit 0 write-protected
    std::uint64_t sectors = 0;
};

struct PageState {
    std::array<std::uint8_t, 512> data {};
    std::array<std::uint8_t, 7> code {}; // access code guarding the page, zero-padded
    bool ready = true; // initialised: coded read and write allowed
    bool initPending = false; // init start seen, finish awaited
};

// The drive's half of a secure session. Volatile on a real drive; kept in the
// state here because every command may come from another process.
struct SessionState {
    int step = 0; // 0 none; see controller_session.cpp for the order
    std::array<std::uint8_t, 64> hostN {}, hostE {}, proof {}, challenge {};
    std::array<std::uint8_t, 16> keyShare {}, key {};
    int purposeType = -1;
    int purposeValue = -1;
    int pendingCodePage = -1;
    std::array<std::uint8_t, 16> pendingCode {};
};

struct DriveState {
    std::string serial; // 16 characters
    std::string model; // model name of the table
    std::uint16_t vendorId = kDefaultVendorId;
    std::uint16_t storagePid = app::ModelTable[0].storagePid;
    std::uint16_t hidPid = app::ModelTable[0].hidPid;
    bool hidMode = false;
    std::uint16_t controllerCode = 0x3022;
    int idForm = 2; // 1: "PMAP" / "1.0"; 2: "REZE1234"
    std::array<std::uint8_t, 7> accessCode { 'Q', 'M', '8', '6', '4', 0, 0 };
    std::array<AreaState, 2> areas {};
    std::array<PageState, 16> pages {};
    std::string rsaN, rsaE, rsaD; // the drive's session key, big-endian hex
    int switchProgress = 0; // position in the string request sequence 5,5,6,6,5,5
    std::string busFolder; // the bus it is plugged into ("" unplugged)
    SessionState session;

    std::uint16_t presentPid() const { return hidMode ? hidPid : storagePid; }
    // A unit is visible while its area is open or not password-protected.
    bool unitHasMedium(int unit) const
    {
        const AreaState& a = areas[unit];
        return a.open || a.protectWord == 0;
    }
};

std::string serializeState(const DriveState& state);
// Nothing, and a reason, for a text that is not a complete, intact state.
std::optional<DriveState> parseState(const std::string& text, std::string* error);

// Paths of a drive folder.
struct DrivePaths {
    std::filesystem::path dir;
    std::filesystem::path state() const { return dir / "state"; }
    std::filesystem::path image(int unit) const { return dir / (unit == 0 ? "lun0.img" : "lun1.img"); }
    std::filesystem::path volume() const { return dir / "volume"; }
    std::filesystem::path manage() const { return dir / "manage"; }
    std::filesystem::path faults() const { return dir / "faults"; }
    std::filesystem::path lock() const { return dir / "lock"; }
    std::filesystem::path adminKey() const { return dir / "admin-key.txt"; }
    // The bus folder of a drive attached as a USB device (kxra-vdrive attach).
    std::filesystem::path usbBus() const { return dir / "usb-bus"; }
};

// Attached as a USB device, the drive's units are sectors a kernel reads and writes
// itself: no folder stands for the user unit's files then.
inline bool attachedAsUsbDevice(const DriveState& state)
{
    return !state.busFolder.empty() && std::filesystem::path(state.busFolder).filename() == "usb-bus";
}

// Writes a file so that a crash leaves the old or the new content: a new file,
// fsync, rename over the old one, fsync of the folder.
bool writeFileAtomic(const std::filesystem::path& path, const std::string& content, std::string* error);
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

std::optional<DriveState> loadState(const DrivePaths& paths, std::string* error);
bool saveState(const DrivePaths& paths, const DriveState& state, std::string* error);

// Test hook: the process ends (std::_Exit(77)) at the given point of the next atomic writes:
// 1 after the new file is written, 2 after its fsync, 3 after the rename. 0 = never.
void setCrashPointForTests(int point);

// An exclusive flock on DIR/lock for the lifetime of the object.
class DriveLock {
public:
    explicit DriveLock(const DrivePaths& paths);
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;
    bool locked() const { return m_file.valid(); }

private:
    platform::File m_file;
};

} // namespace kxra::vdrive
