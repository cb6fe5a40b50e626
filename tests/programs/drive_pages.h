#pragma once

// Pages 1 and 3 of a virtual drive as `kxra-vdrive inspect --page N` shows them: the
// facts the tests of interrupted and parallel operations judge a drive by.

#include "programs/virtual_bus_drive.h"

#include <cstdint>
#include <string>

namespace kxra::test {

struct DrivePages {
    bool valid = false;
    std::string text; // page 1 and page 3 in hexadecimal, one line each
    std::string page1, page3; // 1,024 hexadecimal digits each

    std::uint8_t byte(const std::string& page, std::size_t offset) const;
    std::string verifier() const { return page1.substr(256, 128); } // page 1 bytes 128..191
    std::uint8_t firstUseState() const { return byte(page1, 192); }
    std::uint8_t failureLimit() const { return byte(page3, 0); }
    std::uint8_t failureCount() const { return byte(page3, 1); }
};

DrivePages readDrivePages(VirtualBusDrive& drive);

// One page as 1,024 hexadecimal digits ("" when it cannot be read).
std::string readPageHex(VirtualBusDrive& drive, unsigned page);

// The AutoLogin slots in use (pages 12 and 13), -1 when the pages cannot be read.
int autoLoginSlotsInUse(VirtualBusDrive& drive);

// Area 0 (the user area) open, as the drive itself reports it.
bool userAreaOpen(VirtualBusDrive& drive);

// Rewrites bytes of a page in the drive's saved state (with its check line), as time or
// another PC would have changed them; the drive must be idle. False when the state
// cannot be read or written.
bool patchDrivePage(VirtualBusDrive& drive, unsigned page, std::size_t offset, const std::string& hexBytes);
DrivePages parseDrivePages(const std::string& text);

} // namespace kxra::test
