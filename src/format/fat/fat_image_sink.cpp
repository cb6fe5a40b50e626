#include "format/fat/fat_image_sink.h"

#include "format/fat/fat_layout.h"

#include <algorithm>
#include <cerrno>

namespace kxra::format {

namespace {

bool allZero(const uint8_t* data, size_t size)
{
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

// A whole transfer is 0; a failed one kTransferFailed plus its errno, a short one plain
// kTransferFailed.
int transferResult(long long transferred, size_t size)
{
    if (transferred < 0)
        return FatImageSink::kTransferFailed + static_cast<int>(-transferred);
    return static_cast<size_t>(transferred) == size ? 0 : FatImageSink::kTransferFailed;
}

} // namespace

FatImageSink::FatImageSink(const std::string& path, bool punchZeros)
    : m_file(
        platform::File::open(path, platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite }))
    , m_punchZeros(punchZeros)
{
}

FatImageSink::~FatImageSink() = default;

bool FatImageSink::createSparse(const std::string& path, uint64_t sectors)
{
    platform::File file = platform::File::open(path,
        platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite,
            .create = platform::FileOpen::Create::Truncate });
    return file.valid() && file.resize(sectors * kFatSectorBytes) == 0;
}

int FatImageSink::writeSectors(uint32_t lba, uint32_t count, const uint8_t* data)
{
    if (!m_file.valid() || data == nullptr || count == 0)
        return kTransferFailed + EBADF;
    const uint64_t offset = uint64_t(lba) * kFatSectorBytes;
    const size_t size = size_t(count) * kFatSectorBytes;
    if (uint64_t(lba) + count > capacitySectors())
        return kTransferFailed; // an image does not grow under the writer
    if (m_punchZeros && allZero(data, size) && m_file.punchHole(offset, size) == 0)
        return 0;
    return transferResult(m_file.writeAt(offset, std::span<const uint8_t>(data, size)), size);
}

int FatImageSink::readSectors(uint32_t lba, uint32_t count, uint8_t* data)
{
    if (!m_file.valid() || data == nullptr || count == 0)
        return kTransferFailed + EBADF;
    const uint64_t offset = uint64_t(lba) * kFatSectorBytes;
    const size_t size = size_t(count) * kFatSectorBytes;
    return transferResult(m_file.readAt(offset, std::span<uint8_t>(data, size)), size);
}

uint64_t FatImageSink::capacitySectors()
{
    const auto bytes = m_file.size();
    return bytes ? *bytes / kFatSectorBytes : 0;
}

} // namespace kxra::format
