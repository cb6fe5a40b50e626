#pragma once

namespace kxra::platform {
class HostInfo;
}

namespace kxra::app {

// The administrator test. On Linux it asks whether this process may send vendor
// commands through SCSI pass-through (root or CAP_SYS_RAWIO).
// 0 answered (isAdmin set); 1 bad argument; 4 the question could not be answered
// (isAdmin then stays 1, as it is set before the test).
[[nodiscard]] int CheckPCIsAdmin(platform::HostInfo& host, int* isAdmin);

} // namespace kxra::app
