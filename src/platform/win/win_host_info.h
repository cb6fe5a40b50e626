#pragma once

#include "platform/host_info.h"

namespace kxra::platform::win {

// The Windows host: the computer and user names, membership of the built-in
// Administrators group (which SCSI pass-through needs), and the version record.
class WinHostInfo : public HostInfo {
public:
    std::string computerName() override;
    std::string userName() override;
    // The process token, duplicated as an identification token, tested for the
    // Administrators group (S-1-5-32-544): 0 answered; 2 the token could not be opened;
    // 3 not duplicated; 4 the membership test failed.
    [[nodiscard]] int mayUseRawScsi(bool& isPrivileged) override;
    bool is64BitMachine() override;
    // RtlGetVersion's record, with a version above 6.2 reported as 6.2: the system tells
    // a program that does not declare newer systems in its manifest the same, which is
    // what the version rules were made for.
    std::optional<WindowsVersion> windowsVersion() override;
};

// The record as RtlGetVersion gives it, without the 6.2 rule (tests).
std::optional<WindowsVersion> systemVersionRecord();
// The 6.2 rule: a version above 6.2 becomes 6.2 build 9200; the rest of the record stays.
WindowsVersion versionForUnmanifestedProgram(WindowsVersion version);

} // namespace kxra::platform::win
