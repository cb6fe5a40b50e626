#pragma once

// Failures the platform reports as errno values (negative below the transport) travel
// above it in one range of their own, so that none of them reads as one of the command
// layer's own results: a refused ioctl (EPERM, 1) must not look like "bad argument" (1),
// nor a missing node (ENOENT, 2) like "the unit could not be opened" (2).

namespace kxra::transport {

inline constexpr int kPlatformErrorBase = 0x10000;
inline constexpr int kPlatformErrorLimit = kPlatformErrorBase + 0x1000; // errno values stay below 4096

// The result for an errno value, given as the platform gives it (negative) or positive.
constexpr int platformError(int errnoValue)
{
    return kPlatformErrorBase + (errnoValue < 0 ? -errnoValue : errnoValue);
}

constexpr bool isPlatformError(int result)
{
    return result > kPlatformErrorBase && result < kPlatformErrorLimit;
}

// The errno value a result carries; 0 for any other result.
constexpr int errnoOfResult(int result)
{
    return isPlatformError(result) ? result - kPlatformErrorBase : 0;
}

} // namespace kxra::transport
