#pragma once

#include <optional>
#include <string>

namespace kxra::platform {

// The version record a Windows system reports to the program.
struct WindowsVersion {
    unsigned platformId = 2; // 2: the NT family
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    std::string servicePackText;
    unsigned servicePackMajor = 0;
    unsigned productType = 1; // 1 workstation, 2 domain controller, 3 server
    bool nativeInfo = true; // the native system information could be read
    unsigned nativeArchitecture = 0; // 9: AMD64
};

class HostInfo {
public:
    virtual ~HostInfo() = default;
    // The host name, first 15 characters.
    virtual std::string computerName() = 0;
    virtual std::string userName() = 0;
    // May this process send vendor commands through SCSI pass-through (root or CAP_SYS_RAWIO)?
    // Returns 0 when answered (isPrivileged set), otherwise a non-zero failure code.
    [[nodiscard]] virtual int mayUseRawScsi(bool& isPrivileged) = 0;
    // True when the processor is 64-bit.
    virtual bool is64BitMachine() = 0;
    // The system's version record on Windows; nothing on a system that is not Windows.
    virtual std::optional<WindowsVersion> windowsVersion() { return std::nullopt; }
};

} // namespace kxra::platform
