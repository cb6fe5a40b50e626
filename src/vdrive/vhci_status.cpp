#include "vdrive/vhci_status.h"

#include <sstream>

namespace kxra::vdrive {

std::vector<VhciPort> parseVhciStatus(std::string_view text)
{
    std::vector<VhciPort> ports;
    std::istringstream in { std::string(text) };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string hub, port, status, speed, dev, sockfd, busId;
        if (!(row >> hub >> port >> status >> speed >> dev >> sockfd >> busId))
            continue;
        if (hub != "hs" && hub != "ss")
            continue; // the header
        VhciPort p;
        p.highSpeedHub = hub == "hs";
        try {
            std::size_t used = 0;
            p.port = std::stoi(port, &used, 10);
            if (used != port.size())
                continue;
            p.status = std::stoi(status, &used, 10);
            if (used != status.size())
                continue;
        } catch (...) {
            continue;
        }
        p.busId = busId;
        ports.push_back(std::move(p));
    }
    return ports;
}

std::optional<VhciPort> vhciPort(const std::vector<VhciPort>& ports, int port)
{
    for (const auto& p : ports)
        if (p.port == port)
            return p;
    return std::nullopt;
}

std::optional<int> freeHighSpeedPort(const std::vector<VhciPort>& ports)
{
    for (const auto& p : ports)
        if (p.highSpeedHub && p.status == kVhciPortFree)
            return p.port;
    return std::nullopt;
}

} // namespace kxra::vdrive
