#include "platform/linux/fat_file_attributes.h"

#include "platform/log.h"

#include <cerrno>
#include <cstdint>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

namespace kxra::platform {

bool FatFileAttributes::setHidden(File& file, const std::string& path)
{
    const int fd = static_cast<int>(file.native());
    std::uint32_t attributes = 0;
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
        KXRA_LOG() << "no FAT attributes on" << path.c_str() << errno;
        return false;
    }
    attributes |= ATTR_HIDDEN;
    if (::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) != 0) {
        KXRA_WARN() << "the hidden attribute cannot be set on" << path.c_str() << errno;
        return false;
    }
    return true;
}

} // namespace kxra::platform
