#include "platform/calendar.h"

namespace kxra::platform {

std::optional<std::tm> localCalendarTime(std::time_t seconds)
{
    std::tm broken {};
    if (localtime_r(&seconds, &broken) == nullptr)
        return std::nullopt;
    return broken;
}

std::optional<std::tm> utcCalendarTime(std::time_t seconds)
{
    std::tm broken {};
    if (gmtime_r(&seconds, &broken) == nullptr)
        return std::nullopt;
    return broken;
}

std::time_t secondsOfUtcCalendarTime(std::tm& tm)
{
    return timegm(&tm);
}

} // namespace kxra::platform
