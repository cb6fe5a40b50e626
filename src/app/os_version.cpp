#include "app/os_version.h"

#include "app/program_state.h"
#include "platform/host_info.h"

namespace kxra::app {

int ClassifyOs(const OsVersionRecord& os)
{
    if (!os.extendedInfo && !os.basicInfo)
        return 0;
    if (os.platformId == PlatformWindows9x) {
        if (os.major == 4 && os.minor == 10 && os.servicePackText.size() >= 2 && os.servicePackText[1] == 'A')
            return 1;
        if (os.major == 4 && os.minor == 90)
            return 2;
        return 0;
    }
    if (os.platformId == PlatformNt) {
        if (os.major == 5 && os.minor == 0)
            return 3;
        if (os.major == 5 || os.major == 6)
            return 4;
    }
    return 0;
}

int CheckOsVersion(const OsVersionRecord& os, int* kind, bool allow9x)
{
    if (!kind)
        return 1;
    if (os.platformId == PlatformNt) {
        if (os.major != 5 && os.major != 6)
            return 2;
        if (os.minor > 2)
            return 3;
        *kind = static_cast<int>(os.major);
        return 0;
    }
    if (os.platformId == PlatformWindows9x) {
        if (!allow9x)
            return 2;
        switch (ClassifyOs(os)) {
        case 1:
            *kind = 3;
            return 0;
        case 2:
            *kind = 4;
            return 0;
        default:
            return 5;
        }
    }
    return 2;
}

int ReadOsEdition(const OsVersionRecord& os, int* isServer, int* servicePackMajor)
{
    if (!isServer || !servicePackMajor || !os.extendedInfo)
        return 0;
    *isServer = os.productType > 1 ? 1 : 0;
    *servicePackMajor = os.servicePackMajor;
    return 1;
}

std::uint32_t OsBit(const OsVersionRecord& os)
{
    if (os.linuxHost)
        return 0;
    const bool is64 = os.nativeInfo && os.nativeArchitecture == ArchitectureAmd64;
    const bool server = os.productType > 1;
    if (os.platformId == PlatformWindows9x && os.major == 4) {
        if (os.minor == 10)
            return 1;
        if (os.minor == 90)
            return 2;
        return 0;
    }
    if (os.platformId != PlatformNt)
        return 0;
    if (os.major == 5) {
        switch (os.minor) {
        case 0:
            return 4;
        case 1:
            return 8;
        case 2:
            if (!server)
                return 16;
            return is64 ? 256 : 128;
        default:
            return 0;
        }
    }
    if (os.major == 6) {
        if (server)
            return is64 ? 1024 : 512;
        return is64 ? 64 : 32;
    }
    return 0;
}

OsVersionRecord linuxHostRecord(platform::HostInfo& host)
{
    OsVersionRecord os;
    os.platformId = PlatformNt;
    os.major = 6;
    os.minor = 1;
    os.productType = 1;
    os.nativeInfo = true;
    os.nativeArchitecture = host.is64BitMachine() ? ArchitectureAmd64 : 0;
    os.linuxHost = true;
    return os;
}

OsVersionRecord hostRecord(platform::HostInfo& host)
{
    const auto windows = host.windowsVersion();
    if (!windows)
        return linuxHostRecord(host);
    OsVersionRecord os;
    os.platformId = windows->platformId;
    os.major = windows->major;
    os.minor = windows->minor;
    os.build = windows->build;
    os.servicePackText = windows->servicePackText;
    os.servicePackMajor = static_cast<std::uint16_t>(windows->servicePackMajor);
    os.productType = static_cast<std::uint8_t>(windows->productType);
    os.nativeInfo = windows->nativeInfo;
    os.nativeArchitecture = static_cast<std::uint16_t>(windows->nativeArchitecture);
    return os;
}

void fillOsClassification(ProgramState& state, const OsVersionRecord& os)
{
    state.OsClass = ClassifyOs(os);
    state.IsWindows2000 = state.OsClass == 3 ? 1 : 0;
    int kind = 0;
    if (CheckOsVersion(os, &kind, true) == 0)
        state.OsKind = kind;
    int server = 0, servicePack = 0;
    if (ReadOsEdition(os, &server, &servicePack)) {
        state.IsServerOs = server;
        state.ServicePackMajor = servicePack;
    }
}

} // namespace kxra::app
