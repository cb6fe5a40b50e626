#include "transport/discovery_units.h"

#include <algorithm>
#include <cctype>

namespace kxra::transport {

bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])) != 0)
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])) != 0)
                ++ej;
            // Compare digit runs as numbers without converting (no overflow): drop
            // leading zeros, then the longer run is the larger number.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        // "sdz" before "sdaa": a shorter run of letters first, like the kernel names them.
        if (!da && !db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isalpha(static_cast<unsigned char>(a[ei])) != 0)
                ++ei;
            while (ej < b.size() && std::isalpha(static_cast<unsigned char>(b[ej])) != 0)
                ++ej;
            if (ei > i && ej > j) {
                if (ei - i != ej - j)
                    return ei - i < ej - j;
                const int c = a.compare(i, ei - i, b, j, ej - j);
                if (c != 0)
                    return c < 0;
                i = ei;
                j = ej;
                continue;
            }
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::vector<platform::BlockUnitEntry> candidateUnits(platform::DeviceBus& bus)
{
    std::vector<platform::BlockUnitEntry> units = bus.blockUnits();
    std::stable_sort(units.begin(), units.end(), [](const auto& x, const auto& y) {
        const bool ux = !x.usbDevicePath.empty(), uy = !y.usbDevicePath.empty();
        if (ux != uy)
            return ux;
        return naturalLess(x.devNode, y.devNode);
    });
    // A node listed twice (a bus that shows a unit under two parents) takes one place.
    units.erase(std::unique(units.begin(), units.end(),
                    [](const auto& x, const auto& y) { return x.devNode == y.devNode; }),
        units.end());
    if (units.size() > MaxCandidateUnits)
        units.resize(MaxCandidateUnits);
    return units;
}

std::uint8_t unitMarker(std::size_t position)
{
    return position < MaxCandidateUnits ? static_cast<std::uint8_t>('C' + position) : 0;
}

int markerPosition(std::uint8_t marker)
{
    if (marker < 'C' || marker > 'Z')
        return -1;
    return marker - 'C';
}

} // namespace kxra::transport
