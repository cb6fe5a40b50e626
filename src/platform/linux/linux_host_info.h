#pragma once

#include "platform/host_info.h"

#include <optional>

namespace kxra::platform {

class LinuxHostInfo : public HostInfo {
public:
    std::string computerName() override;
    std::string userName() override;
    [[nodiscard]] int mayUseRawScsi(bool& isPrivileged) override;
    bool is64BitMachine() override;
};

// CAP_SYS_RAWIO (bit 17) in a CapEff line of /proc/<pid>/status; nothing when the text has none.
std::optional<bool> rawIoInStatusText(const std::string& statusText);

} // namespace kxra::platform
