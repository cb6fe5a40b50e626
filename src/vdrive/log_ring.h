#pragma once

// The operation log as the drive keeps it in pages 7..11: 21 records of 24 bytes per
// page, a header in page 7 bytes 504..511 (format, newest and oldest position as
// page.index, record count, records written). The emulator reads it with its own code.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kxra::vdrive {

struct LogRecord {
    int page = 7, index = 0; // position in the ring
    bool used = false; // byte 0 of the record is 1
    int event = 0;
    std::uint32_t time = 0;
    std::string text; // bytes 8..23 up to the first zero
};

struct LogRing {
    bool usable = false; // the header describes a ring (format 1, positions in range)
    bool formatted = false; // the header's format byte is not zero
    std::vector<LogRecord> records; // oldest first, as many as the header counts
};

LogRing readLogRing(const std::array<std::array<std::uint8_t, 512>, 5>& pages);

} // namespace kxra::vdrive
