#pragma once

#include <string>

namespace kxra::platform {

class HostInfo {
public:
    virtual ~HostInfo() = default;
    // The host name, first 15 characters.
    virtual std::string computerName() = 0;
    virtual std::string userName() = 0;
    // May this process send vendor commands through SCSI pass-through (root or CAP_SYS_RAWIO)?
    // Returns 0 when answered (isPrivileged set), otherwise a non-zero failure code.
    virtual int mayUseRawScsi(bool& isPrivileged) = 0;
    // True when the processor is 64-bit.
    virtual bool is64BitMachine() = 0;
};

} // namespace kxra::platform
