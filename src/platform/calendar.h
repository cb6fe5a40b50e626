#pragma once

// Calendar time: seconds since 1970 (UTC) broken down in the local time zone or in
// UTC, and back.

#include <ctime>
#include <optional>

namespace kxra::platform {

// Nothing when the system cannot break the time down.
std::optional<std::tm> localCalendarTime(std::time_t seconds);
std::optional<std::tm> utcCalendarTime(std::time_t seconds);
// The seconds of a UTC calendar time; fields out of their range are carried over, and
// tm is normalised as the system did it (31 February reads 3 March). -1 when it cannot
// be represented.
std::time_t secondsOfUtcCalendarTime(std::tm& tm);

} // namespace kxra::platform
