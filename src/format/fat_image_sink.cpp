#include "format/fat_image_sink.h"

#include "format/fat_layout.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::format {

namespace {

bool allZero(const uint8_t* data, size_t size)
{
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
}

} // namespace

FatImageSink::FatImageSink(const std::string& path, bool punchZeros)
    : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    , m_punchZeros(punchZeros)
{
}

FatImageSink::~FatImageSink() = default;

bool FatImageSink::createSparse(const std::string& path, uint64_t sectors)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return fd.valid() && ::ftruncate(fd.get(), static_cast<off_t>(sectors * kFatSectorBytes)) == 0;
}

int FatImageSink::writeSectors(uint32_t lba, uint32_t count, const uint8_t* data)
{
    if (!m_fd.valid() || data == nullptr || count == 0)
        return kTransferFailed + EBADF;
    const off_t offset = static_cast<off_t>(lba) * kFatSectorBytes;
    const size_t size = size_t(count) * kFatSectorBytes;
    if (uint64_t(lba) + count > capacitySectors())
        return kTransferFailed; // an image does not grow under the writer
    if (m_punchZeros && allZero(data, size)
        && ::fallocate(
               m_fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, static_cast<off_t>(size))
            == 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd.get(), data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kTransferFailed + errno;
        if (n == 0)
            return kTransferFailed;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int FatImageSink::readSectors(uint32_t lba, uint32_t count, uint8_t* data)
{
    if (!m_fd.valid() || data == nullptr || count == 0)
        return kTransferFailed + EBADF;
    const off_t offset = static_cast<off_t>(lba) * kFatSectorBytes;
    const size_t size = size_t(count) * kFatSectorBytes;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd.get(), data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kTransferFailed + errno;
        if (n == 0)
            return kTransferFailed;
        done += static_cast<size_t>(n);
    }
    return 0;
}

uint64_t FatImageSink::capacitySectors()
{
    struct stat st { };
    if (!m_fd.valid() || ::fstat(m_fd.get(), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size) / kFatSectorBytes;
}

} // namespace kxra::format
