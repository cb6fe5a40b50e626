#include "platform/linux/usbfs_control.h"

#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kxra::platform::linux_impl {

int usbfsGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
    std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs)
{
    const UniqueFd fd(::open(usbDevNode.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid())
        return -errno;
    usbdevfs_ctrltransfer c {};
    c.bRequestType = 0x80; // device to host, standard, device
    c.bRequest = 6; // GET_DESCRIPTOR
    c.wValue = static_cast<std::uint16_t>(type << 8 | index);
    c.wIndex = language;
    c.wLength = static_cast<std::uint16_t>(out.size() < 0xFFFF ? out.size() : 0xFFFF);
    c.timeout = timeoutMs;
    c.data = out.data();
    const int r = ::ioctl(fd.get(), USBDEVFS_CONTROL, &c);
    return r < 0 ? -errno : r;
}

} // namespace kxra::platform::linux_impl
