#pragma once

// The one process-wide record every dialog reads. Start-up writes the file names,
// the admission fills the drive facts once (in a fixed order, then SessionReady),
// the unlock fills TypedPassword, the monitor sets MonitorMode. Nothing is reset to
// an empty drive: a new drive needs a new process.
//
// The flags that two threads touch (the admission worker and the GUI thread) are
// atomics; each has one writer at a time, so no lock is needed.

#include "app/device_ref.h"
#include "platform/named_mutex.h"
#include "platform/secure_memory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kxra::app {

enum class RunModeKind { PasswordMode, ReduRuziMode };

constexpr std::size_t TypedPasswordSize = 65;

struct ProgramState {
    ProgramState() = default;
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;
    // TypedPassword wipes itself (WipedArray) when the state is destroyed.

    // Written by start-up.
    RunModeKind RunMode = RunModeKind::PasswordMode;
    std::string ProgramName = "ZARUDEDI_R.exe"; // "reduruzi.exe" in the resident mode
    std::unique_ptr<platform::NamedMutexHold> InstanceMutex;
    std::string WorkFolder; // application data + "/KXRA/", with trailing separator
    std::string InstanceFolder; // WorkFolder + "PL<version>", without trailing separator

    // Written by discovery and the admission.
    DeviceRef Device; // route and address of the management unit (logical unit 1)
    DevPathBlock UserDevPath {}; // address of the user unit (logical unit 0)
    char UserDriveLetter = '0'; // '0' until known
    char ManageDriveLetter = '0'; // '0' until known
    // What a drive letter means on Linux: the unit's mount point ("" when not mounted).
    std::string UserMountPoint;
    std::string ManageMountPoint;
    UsbDriveIdentity UsbDrive;
    std::array<std::uint8_t, 128> AdmittedIdentity {}; // page 2 bytes 0..127 at admission
    std::array<std::uint8_t, 64> IdName {}; // page 2 bytes 192..255
    bool NoPasswordRegistered = false; // page 1 bytes 0..127 all zero
    bool UserModeDrive = false; // page 2 bytes 0..127 all zero
    std::uint8_t FirstUseState = 0; // page 1 byte 192
    bool CaseSensitive = false; // page 4 byte 2
    bool AntivirusModel = false;
    bool AntivirusV3 = false;
    std::string AntivirusVersionText; // shown in the Option title of an antivirus model
    int OsKind = 0;
    int OsClass = 0;
    int IsWindows2000 = 0;
    int IsServerOs = 0;
    int ServicePackMajor = 0;
    std::atomic<std::uint8_t> DriveFound { 0 }; // set once a scan found a drive; never cleared
    bool ForceHid = false;
    std::array<std::atomic<std::uint8_t>, 2> ArrivalWait {}; // cleared by the arrival handling
    struct DialogSize {
        int height = 0;
        int width = 0;
    };
    DialogSize FullSize; // the password dialog at its full size
    std::atomic<bool> SessionReady { false };
    std::atomic<bool> MonitorMode { false };
    std::atomic<bool> AutoLoginCancelled { false };
    platform::WipedArray<TypedPasswordSize> TypedPassword; // as sent to the drive
    std::atomic<bool> Waiting { false }; // WaitWithTimer is waiting

    // Wipes the typed password (when the password dialog starts and after use).
    void clearTypedPassword() { TypedPassword.clear(); }
};

} // namespace kxra::app
