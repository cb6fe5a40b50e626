// Bus folder entries ($KXRA_VBUS) are written by whoever can write the folder: the
// parser takes any bytes, never reads past them and keeps only a well-formed entry.

#include "vdrive/bus_entry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entry = kxra::vdrive::parseBusEntry(text);
    // What is accepted names an absolute folder and came from a small text.
    if (entry && (entry->dir.empty() || !entry->dir.is_absolute() || size > kxra::vdrive::kMaxBusEntryBytes))
        std::abort();
    return 0;
}
