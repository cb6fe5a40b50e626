#include "vdrive/log_ring.h"

#include "vdrive/bytes.h"

namespace kxra::vdrive {

namespace {

constexpr std::size_t kRecordBytes = 24;
constexpr int kRecordsPerPage = 21;
constexpr int kFirstPage = 7, kLastPage = 11;
constexpr int kCapacity = kRecordsPerPage * (kLastPage - kFirstPage + 1);

// Header fields in page 7.
constexpr std::size_t kFormat = 504, kOldestPage = 507, kOldestIndex = 508, kCount = 509;

LogRecord recordAt(const std::array<std::array<std::uint8_t, 512>, 5>& pages, int page, int index)
{
    const auto& p = pages[static_cast<std::size_t>(page - kFirstPage)];
    const std::size_t at = static_cast<std::size_t>(index) * kRecordBytes;
    LogRecord r;
    r.page = page;
    r.index = index;
    r.used = p[at] == 1;
    r.event = p[at + 1];
    r.time = readLe32(p, at + 2);
    for (std::size_t k = 0; k < 16 && p[at + 8 + k] != 0; ++k)
        r.text.push_back(static_cast<char>(p[at + 8 + k]));
    return r;
}

} // namespace

LogRing readLogRing(const std::array<std::array<std::uint8_t, 512>, 5>& pages)
{
    const auto& header = pages[0];
    LogRing ring;
    ring.formatted = header[kFormat] != 0;
    int count = header[kCount];
    int page = header[kOldestPage], index = header[kOldestIndex];
    if (count < kCapacity) { // not yet wrapped: the oldest is the record after position 7.0
        page = kFirstPage;
        index = 1;
    }
    if (header[kFormat] != 1 || count > kCapacity || page < kFirstPage || page > kLastPage
        || index >= kRecordsPerPage)
        return ring;
    ring.usable = true;
    for (int i = 0; i < count; ++i) {
        ring.records.push_back(recordAt(pages, page, index));
        if (++index == kRecordsPerPage) {
            index = 0;
            if (++page > kLastPage)
                page = kFirstPage;
        }
    }
    return ring;
}

} // namespace kxra::vdrive
