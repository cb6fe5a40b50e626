#pragma once

// The candidate units of the scan, in a stable order. Where another system walks its
// drive letters C..Z, this one walks the block units of the device bus: units on a USB
// device first, then the others, each group in natural node order ("/dev/sdb" before
// "/dev/sdaa", "vbus:A:0" before "vbus:A:1"). At most 24 units take part, like the 24
// letters; a unit's marker is the letter it stands in for: 'C' + its position.

#include "platform/device_bus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::transport {

inline constexpr std::size_t MaxCandidateUnits = 24;

// The units in scan order, at most MaxCandidateUnits.
std::vector<platform::BlockUnitEntry> candidateUnits(platform::DeviceBus& bus);

// 'C' + position for positions 0..23, 0 otherwise.
std::uint8_t unitMarker(std::size_t position);
// The position of a marker, or -1 for 0 or a byte outside 'C'..'Z'.
int markerPosition(std::uint8_t marker);

// True when node `a` sorts before `b` in natural order (digit runs compared as numbers,
// shorter names first among equal prefixes).
bool naturalLess(const std::string& a, const std::string& b);

} // namespace kxra::transport
