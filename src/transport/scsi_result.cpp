#include "transport/scsi_result.h"

#include "transport/platform_error.h"

#include <cerrno>

namespace kxra::transport {

namespace {
constexpr std::uint16_t DidOk = 0x00;
constexpr std::uint16_t DidNoConnect = 0x01;
constexpr std::uint16_t DidBusBusy = 0x02;
constexpr std::uint16_t DidTimeOut = 0x03;
constexpr std::uint16_t DriverSense = 0x08;
constexpr std::uint16_t DriverTimeout = 0x06;
constexpr std::uint32_t SgInfoCheck = 0x1;
} // namespace

int senseKey(const platform::ScsiOutcome& outcome)
{
    const std::size_t n
        = outcome.senseLength < outcome.sense.size() ? outcome.senseLength : outcome.sense.size();
    if (n < 2)
        return -1;
    const std::uint8_t code = outcome.sense[0] & 0x7F;
    if (code == 0x70 || code == 0x71)
        return n >= 3 ? (outcome.sense[2] & 0x0F) : -1;
    if (code == 0x72 || code == 0x73)
        return outcome.sense[1] & 0x0F;
    return -1;
}

int classifyScsiOutcome(
    const platform::ScsiOutcome& o, platform::DataDirection direction, std::size_t dataLength)
{
    if (o.openError != 0)
        return 2;
    if (o.ioctlError != 0)
        return platformError(o.ioctlError);
    // The drive's own answer wins over a residue: a CHECK CONDITION is the drive speaking.
    if (o.hostStatus == DidOk && o.status != 0)
        return -static_cast<int>(o.status);
    if (o.hostStatus != DidOk) {
        if (o.hostStatus == DidTimeOut)
            return platformError(ETIMEDOUT);
        if (o.hostStatus == DidNoConnect)
            return platformError(ENODEV);
        if (o.hostStatus == DidBusBusy)
            return platformError(EBUSY);
        return platformError(EIO);
    }
    const std::uint16_t driver = o.driverStatus & 0x0F;
    if (driver == DriverTimeout)
        return platformError(ETIMEDOUT);
    if (driver != 0 && driver != DriverSense)
        return platformError(EIO);
    // GOOD status byte, but the kernel wrote sense data: an error sense key is a CHECK CONDITION
    // (NO SENSE and RECOVERED ERROR are not).
    const int key = senseKey(o);
    if ((o.senseLength > 0 || driver == DriverSense) && key > 1)
        return -2;
    if ((o.info & SgInfoCheck) != 0 && key < 0 && driver != DriverSense)
        return platformError(EIO); // the kernel flags a problem nothing above explains
    if (o.resid < 0 || static_cast<std::size_t>(o.resid) > dataLength)
        return platformError(EIO);
    if (direction == platform::DataDirection::Out && o.resid != 0)
        return platformError(EIO); // the drive took only part of the data
    return 0;
}

} // namespace kxra::transport
