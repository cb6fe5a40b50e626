#include "drive/drive_info.h"

#include "platform/log.h"
#include "transport/hid_discovery.h"

#include <cstdio>

namespace kxra::drive {

int DevGetVidPid(
    DriveContext& context, const app::DeviceRef& device, std::uint16_t& vendorId, std::uint16_t& productId)
{
    vendorId = 0;
    productId = 0;
    switch (device.bHid) {
    case app::AccessPath::Hid: {
        transport::HidDiscovery discovery(context.commands.bus(), context.clock);
        std::uint16_t vid = 0;
        std::uint16_t pid = 0;
        if (discovery.GetHidVidPid(device.path(), vid, pid) != 0)
            return 17;
        vendorId = vid;
        productId = pid;
        return SdmOk;
    }
    case app::AccessPath::DriveLetter:
    case app::AccessPath::Aspi:
    case app::AccessPath::VendorDriver: {
        transport::InfoBlock info;
        if (context.commands.CmdReadInfoBlock(device, info) != 0)
            return 16;
        vendorId = info.vendorId();
        productId = info.productId();
        return SdmOk;
    }
    }
    return SdmUnknownPath;
}

int DevGetIdForm(DriveContext& context, const app::DeviceRef& device, int& form)
{
    form = 0;
    transport::VersionBlock version;
    if (context.commands.CmdReadVersionBlock(device, version) != 0)
        return 2;
    const auto& b = version.bytes;
    char marks[96];
    std::snprintf(marks, sizeof marks, "0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X", b[50], b[51], b[52],
        b[53], b[54], b[55], b[56], b[57]);
    KXRA_LOG() << marks;
    const bool markZero = b[50] == 0 && b[51] == 0 && b[52] == 0 && b[53] == 0;
    if (markZero) {
        if (b[0] != '1' || b[1] != '.' || b[2] != '0')
            return 5;
        form = 1;
        return SdmOk;
    }
    if (b[50] != ' ' || b[51] != ' ' || b[52] != ' ' || b[53] != ' ')
        return 4;
    if (!version.isForm2())
        return 3;
    form = 2;
    return SdmOk;
}

} // namespace kxra::drive
