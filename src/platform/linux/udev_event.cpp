#include "platform/linux/udev_event.h"

namespace kxra::platform {

DeviceEvent deviceEventOf(const UdevEventFields& fields, const sysfs::SysfsTree& tree)
{
    DeviceEvent e;
    if (fields.action == "remove")
        e.kind = DeviceEventKind::Removed;
    else if (fields.action == "add")
        e.kind = DeviceEventKind::Added;
    else
        e.kind = DeviceEventKind::Changed;
    e.subsystem = std::string(fields.subsystem);
    e.devNode = std::string(fields.devNode);
    if (fields.subsystem == "usb" && fields.devType == "usb_device" && !fields.sysName.empty())
        e.sysPath = tree.usbSysPath(std::string(fields.sysName));
    else
        e.sysPath = std::string(fields.sysPath);
    return e;
}

} // namespace kxra::platform
