// The AUTORUN.INF scan over whatever a volume holds: it reads only the first 240
// bytes, never past them, and counts at most one offending line per line.

#include "flows/autorun/autorun_guard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that the sanitizer sees any read past the judged bytes.
    const std::size_t judged = std::min(size, kxra::flows::kAutorunScanBytes);
    std::vector<std::uint8_t> bytes(data, data + judged);
    const int count = kxra::flows::CountOffendingAutorunLines(std::span<const std::uint8_t>(bytes));
    const auto lines = 1 + std::count(bytes.begin(), bytes.end(), '\r');
    if (count < 0 || count > lines)
        std::abort();
    return 0;
}
