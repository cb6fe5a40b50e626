#pragma once

// The operating-system classification as pure functions of a version record, so that
// every Windows case is one row of a table. A Linux host reports itself as an NT 6.1
// workstation for the route choice and has no bit in the forbidden-systems mask.

#include <cstdint>
#include <string>

namespace kxra::platform {
class HostInfo;
}

namespace kxra::app {

struct ProgramState;

struct OsVersionRecord {
    bool extendedInfo = true; // the extended version information was given
    bool basicInfo = true; // the short form was given (when the extended one is refused)
    std::uint32_t platformId = 2; // 0 Win32s, 1 Windows 9x, 2 NT
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::string servicePackText; // "A" as second character marks Windows 98 SE
    std::uint16_t servicePackMajor = 0;
    std::uint8_t productType = 1; // 1 workstation, 2 domain controller, 3 server
    bool nativeInfo = true; // the native system information function exists
    std::uint16_t nativeArchitecture = 0; // 9 = AMD64
    bool linuxHost = false;
};

constexpr std::uint32_t PlatformWindows9x = 1;
constexpr std::uint32_t PlatformNt = 2;
constexpr std::uint16_t ArchitectureAmd64 = 9;

// 0 unknown, 1 Windows 98 SE, 2 Windows Me, 3 Windows 2000, 4 XP and later.
int ClassifyOs(const OsVersionRecord& os);
// 0 supported, 1 bad argument, 2 platform not supported, 3 minor version not supported,
// 5 Windows 95 or 98 first edition. kind: 5 or 6 (major), 3 Windows 98 SE, 4 Windows Me.
[[nodiscard]] int CheckOsVersion(const OsVersionRecord& os, int* kind, bool allow9x);
// 1 read (isServer = product type above 1, servicePackMajor), 0 not.
[[nodiscard]] int ReadOsEdition(const OsVersionRecord& os, int* isServer, int* servicePackMajor);
// The system's bit in the administrator's list of systems, 0 when not listed.
std::uint32_t OsBit(const OsVersionRecord& os);

// The record of the Linux host this process runs on.
OsVersionRecord linuxHostRecord(platform::HostInfo& host);
// The record of the host: the Windows system's own where the host is Windows, else the
// Linux host's.
OsVersionRecord hostRecord(platform::HostInfo& host);

// Fills OsKind, OsClass, IsWindows2000, IsServerOs and ServicePackMajor.
void fillOsClassification(ProgramState& state, const OsVersionRecord& os);

} // namespace kxra::app
