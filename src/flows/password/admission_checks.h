#pragma once

// The checks of admission against the drive's pages. Each shows its own messages;
// the ones that may end the process report it in `ended` (status Ended) and then
// return at once.

#include "flows/password_flow.h"

namespace kxra::flows {

// Markers written over the verifier (page 1 bytes 128..191) when the user unit was wiped.
inline constexpr std::uint8_t kExpiredWipeMarker = 'E';
inline constexpr std::uint8_t kWipeMarker = 'L';

// 0 consistent; 1 no address; 2 DevCheckInit failed; 3 a page unreadable; 255
// inconsistent. A wiped drive (either marker) ends the process with 0.
[[nodiscard]] int StructualCheck(PasswordFlow& flow, FlowResult& ended);

// 0, or -1 after msg::NewerToolRequired when the drive demands a newer tool.
[[nodiscard]] int CheckToolVersion(PasswordFlow& flow);

// 0 allowed, -1 not allowed, 2 a page unreadable. existing(path) tells whether a file
// exists on this PC (the program passes a file-system test).
[[nodiscard]] int CheckAllowedPc(PasswordFlow& flow);

// Usage period and password validity: ends the process when the usage period is over
// (wiping the user unit first when the drive says so); sets PasswordExpired.
void CheckExpiry(PasswordFlow& flow, FlowResult& ended);

// A path of the permitted-PC rule as this system names files: on Linux backslashes are
// folder separators and "C:" in front is dropped (there are no drive letters); Windows
// takes the path as it stands.
std::string hostPathOf(const std::string& administratorPath);

} // namespace kxra::flows
