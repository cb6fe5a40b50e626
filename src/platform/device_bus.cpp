#include "platform/device_bus.h"

#include <sys/stat.h>

namespace kxra::platform {

int DeviceBus::makeFolderOnUnit(const std::string& unitNode, const std::string& folder)
{
    (void)unitNode; // the kernel answers for a real unit: EROFS on a read-only mount
    return ::mkdir(folder.c_str(), 0700) == 0 ? 0 : -errno;
}

} // namespace kxra::platform
