#pragma once

#include "platform/host_info.h"

namespace kxra::platform {

// Host values a test sets.
class FakeHostInfo : public HostInfo {
public:
    std::string computerName() override { return m_computerName; }
    std::string userName() override { return m_userName; }
    [[nodiscard]] int mayUseRawScsi(bool& isPrivileged) override
    {
        isPrivileged = m_privileged;
        return m_rawScsiResult;
    }
    bool is64BitMachine() override { return m_is64Bit; }
    std::optional<WindowsVersion> windowsVersion() override { return m_windows; }

    std::string m_computerName = "TESTHOST";
    std::string m_userName = "tester";
    bool m_privileged = false;
    int m_rawScsiResult = 0; // non-zero: the question cannot be answered
    bool m_is64Bit = true;
    std::optional<WindowsVersion> m_windows; // set: the host is this Windows system
};

} // namespace kxra::platform
