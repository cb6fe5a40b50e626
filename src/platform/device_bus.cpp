#include "platform/device_bus.h"

#include "platform/file.h"

namespace kxra::platform {

int DeviceBus::makeFolderOnUnit(const std::string& unitNode, const std::string& folder)
{
    (void)unitNode; // the kernel answers for a real unit: EROFS on a read-only mount
    return makePrivateFolder(folder);
}

} // namespace kxra::platform
