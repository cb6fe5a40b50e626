#include "platform/win/scsi_pass_through.h"

#include "platform/win/win_text.h"

#include <winioctl.h>

#include <ntddscsi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kxra::platform::win {

namespace {

constexpr std::size_t kSenseBytes = 32;
// The port driver's DID_* and DRIVER_* words of Linux mean nothing here; an outcome
// carries the status byte, the sense data and the residue, which is what decides.
constexpr std::uint16_t kDriverSense = 0x08;

struct PassThroughRequest {
    SCSI_PASS_THROUGH_DIRECT header;
    ULONG filler; // the sense buffer starts on a ULONG boundary
    UCHAR sense[kSenseBytes];
};

// The data buffer in memory the adapter can reach: aligned as its alignment mask asks.
// Page alignment suits every adapter.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size)
        : m_size(size)
    {
        if (size > 0)
            m_data = static_cast<std::uint8_t*>(
                ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~AlignedBuffer()
    {
        if (m_data != nullptr)
            ::VirtualFree(m_data, 0, MEM_RELEASE);
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    std::uint8_t* data() const { return m_data; }
    bool ok() const { return m_size == 0 || m_data != nullptr; }

private:
    std::size_t m_size;
    std::uint8_t* m_data = nullptr;
};

} // namespace

HANDLE openForPassThrough(const std::string& node, int* error)
{
    const HANDLE handle = ::CreateFileW(widen(node).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error)
            *error = lastErrno();
        return nullptr;
    }
    return handle;
}

ScsiOutcome passThrough(HANDLE unit, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs)
{
    ScsiOutcome outcome;
    if (cdb.empty() || cdb.size() > 16 || data.size() > 0xFFFFFFFFu) {
        outcome.ioctlError = EINVAL;
        return outcome;
    }
    const std::size_t length = direction == DataDirection::None ? 0 : data.size();
    AlignedBuffer buffer(length);
    if (!buffer.ok()) {
        outcome.ioctlError = ENOMEM;
        return outcome;
    }
    if (direction == DataDirection::Out && length > 0)
        std::memcpy(buffer.data(), data.data(), length);

    PassThroughRequest request {};
    request.header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    request.header.CdbLength = static_cast<UCHAR>(cdb.size());
    request.header.SenseInfoLength = kSenseBytes;
    request.header.SenseInfoOffset = offsetof(PassThroughRequest, sense);
    request.header.DataIn = length == 0  ? SCSI_IOCTL_DATA_UNSPECIFIED
        : direction == DataDirection::In ? SCSI_IOCTL_DATA_IN
                                         : SCSI_IOCTL_DATA_OUT;
    request.header.DataTransferLength = static_cast<ULONG>(length);
    request.header.DataBuffer = buffer.data();
    // The adapter counts whole seconds.
    request.header.TimeOutValue = std::max<ULONG>(1, (timeoutMs + 999) / 1000);
    std::memcpy(request.header.Cdb, cdb.data(), cdb.size());

    DWORD returned = 0;
    if (!::DeviceIoControl(unit, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request, &request,
            sizeof request, &returned, nullptr)) {
        outcome.ioctlError = lastErrno();
        return outcome;
    }
    outcome.status = request.header.ScsiStatus;
    if (outcome.status != 0)
        outcome.info = 1; // the status byte reports a problem
    // The port driver leaves the sense length as asked or sets what it wrote: sense data
    // count only when the drive answered with CHECK CONDITION and wrote some.
    const std::size_t senseLength = std::min<std::size_t>(request.header.SenseInfoLength, kSenseBytes);
    const bool anySense
        = std::any_of(request.sense, request.sense + senseLength, [](UCHAR b) { return b != 0; });
    if (outcome.status == 2 && anySense) {
        outcome.senseLength = static_cast<std::uint8_t>(senseLength);
        std::memcpy(outcome.sense.data(), request.sense, senseLength);
        outcome.driverStatus = kDriverSense;
    }
    const std::size_t moved = std::min<std::size_t>(request.header.DataTransferLength, length);
    outcome.resid = static_cast<std::int32_t>(length - moved);
    if (direction == DataDirection::In && moved > 0)
        std::memcpy(data.data(), buffer.data(), moved);
    return outcome;
}

} // namespace kxra::platform::win
