#pragma once

// What `kxra status` prints: as "key: value" lines, or as one JSON object.

#include <cstdint>
#include <string>

namespace kxra::cli {

struct StatusReport {
    std::string model;
    std::string serial;
    std::string route; // "scsi" or "hid"
    std::string userUnit; // the unit's address
    std::string userMountPoint; // "" while closed or not mounted
    bool userUnitOpen = false;
    std::string manageUnit;
    std::string manageMountPoint;
    bool passwordRegistered = false;
    std::uint8_t firstUseState = 0; // 0 normal, 1 change demanded, 2 registration demanded
    bool locked = false; // by wrong passwords
    int failureCount = 0;
    int failureLimit = 0; // 0: no limit
    bool pinUnlockPrepared = false;
    bool recoveryFileAllowed = false;
    std::string layout; // what admission chose: "register", "change" or "unlock"
    // What the person does next: "lock" while the user unit is open, else the layout's
    // command, or "pin-unlock" (locked, pin base set) or "ask-administrator" (locked
    // otherwise).
    std::string nextStep;
    bool hintUsed = false;
    std::string hint; // the stored hint, as the password dialog shows it
};

std::string statusText(const StatusReport& report);
std::string statusJson(const StatusReport& report);

} // namespace kxra::cli
