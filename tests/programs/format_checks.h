#pragma once

// How the program tests of the formats judge a drive afterwards: its pages as
// kxra-vdrive inspect shows them, and its user unit by fsck.fat and mtools.

#include "programs/virtual_bus_drive.h"

#include <string>

namespace kxra::test {

// The page as 1,024 hexadecimal digits ("" when it cannot be read).
std::string pageHex(VirtualBusDrive& drive, int page);
int pageByte(VirtualBusDrive& drive, int page, int offset);

// The user unit holds a FAT file system labelled USER_DRV, fsck.fat finds nothing wrong
// and it holds no file (the test reports what it found otherwise).
void expectFreshUserUnit(VirtualBusDrive& drive);

// Page 1 is the administrator's initial copy of page 5 (key, verifier, first-use state)
// and page 3 counts no failure.
void expectAdministratorsState(VirtualBusDrive& drive);

// The password opens the drive (and the drive is locked again afterwards).
void expectOpensWith(VirtualBusDrive& drive, const std::string& password);

} // namespace kxra::test
