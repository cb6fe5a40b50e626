#include "platform/calendar.h"

namespace kxra::platform {

std::optional<std::tm> localCalendarTime(std::time_t seconds)
{
    std::tm broken {};
    if (::localtime_s(&broken, &seconds) != 0)
        return std::nullopt;
    return broken;
}

std::optional<std::tm> utcCalendarTime(std::time_t seconds)
{
    std::tm broken {};
    if (::gmtime_s(&broken, &seconds) != 0)
        return std::nullopt;
    return broken;
}

std::time_t secondsOfUtcCalendarTime(std::tm& tm)
{
    return ::_mkgmtime(&tm);
}

} // namespace kxra::platform
