#pragma once

// The status table of the kernel's vhci-hcd (/sys/devices/platform/vhci_hcd.N/status):
//   hub port sta spd dev      sockfd local_busid
//   hs  0000 006 003 00010002 000005 1-1
// "hs" ports take USB 2.0 devices; sta 4 is a free port, 6 one in use; local_busid
// names the USB device the kernel made of it ("0-0" before it has one).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::vdrive {

struct VhciPort {
    bool highSpeedHub = false;
    int port = -1;
    int status = 0;
    std::string busId;
};

inline constexpr int kVhciPortFree = 4;
inline constexpr int kVhciPortUsed = 6;

// Rows that cannot be read are left out.
std::vector<VhciPort> parseVhciStatus(std::string_view text);
std::optional<VhciPort> vhciPort(const std::vector<VhciPort>& ports, int port);
// The first free port of the USB 2.0 hub.
std::optional<int> freeHighSpeedPort(const std::vector<VhciPort>& ports);

} // namespace kxra::vdrive
