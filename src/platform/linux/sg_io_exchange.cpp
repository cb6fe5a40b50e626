#include "platform/linux/sg_io_exchange.h"

#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kxra::platform::linux_impl {

ScsiOutcome sgIoExchange(int fd, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs)
{
    ScsiOutcome o;
    if (cdb.empty() || cdb.size() > 16) {
        o.ioctlError = EINVAL;
        return o;
    }
    std::uint8_t cdbCopy[16] = {};
    for (std::size_t i = 0; i < cdb.size(); ++i)
        cdbCopy[i] = cdb[i];

    sg_io_hdr_t h {};
    h.interface_id = 'S';
    h.cmd_len = static_cast<unsigned char>(cdb.size());
    h.cmdp = cdbCopy;
    if (data.empty() || direction == DataDirection::None) {
        h.dxfer_direction = SG_DXFER_NONE;
    } else {
        h.dxfer_direction = direction == DataDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
        h.dxfer_len = static_cast<unsigned>(data.size());
        h.dxferp = data.data();
    }
    h.mx_sb_len = static_cast<unsigned char>(o.sense.size());
    h.sbp = o.sense.data();
    h.timeout = timeoutMs;

    if (::ioctl(fd, SG_IO, &h) < 0) {
        o.ioctlError = errno;
        return o;
    }
    o.status = h.status;
    o.hostStatus = h.host_status;
    o.driverStatus = h.driver_status;
    o.info = h.info;
    o.resid = h.resid;
    o.senseLength = h.sb_len_wr <= o.sense.size() ? h.sb_len_wr : static_cast<std::uint8_t>(o.sense.size());
    return o;
}

ScsiOutcome sgIoOnNode(const std::string& node, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutMs)
{
    const UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        ScsiOutcome o;
        o.openError = errno;
        return o;
    }
    return sgIoExchange(fd.get(), cdb, direction, data, timeoutMs);
}

} // namespace kxra::platform::linux_impl
