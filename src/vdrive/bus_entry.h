#pragma once

// One entry of the virtual bus folder ($KXRA_VBUS), named by the drive's serial:
//   dir=/absolute/path/of/the/drive
//   mode=storage|hid
//   volume=open|closed
// Anyone who can write the folder writes these, so they are parsed strictly.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kxra::vdrive {

struct BusEntry {
    std::filesystem::path dir;
    bool hid = false;
    bool volumeOpen = false;
};

inline constexpr std::size_t kMaxBusEntryBytes = 4096;

// Nothing for a text that is no entry: no absolute dir=, an unknown mode or volume,
// a line without "=", a field given twice, a NUL byte, more than kMaxBusEntryBytes.
std::optional<BusEntry> parseBusEntry(std::string_view text);

} // namespace kxra::vdrive
