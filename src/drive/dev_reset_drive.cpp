#include "drive/dev_reset_drive.h"

#include "drive/area_operations.h"
#include "drive/dev_check_present.h"
#include "drive/sdm_format_drive.h"
#include "drive/secured_commands.h"
#include "platform/secure_memory.h"
#include "transport/byte_order.h"

#include <string>

namespace kxra::drive {

namespace {

// CmdOpenArea's request: a word in the clear, then the temporary password.
platform::WipedArray<20> openRequest(std::uint32_t word)
{
    platform::WipedArray<20> request;
    std::span<std::uint8_t> bytes(request.data(), 20);
    transport::writeLe32(bytes, 0, word);
    std::copy(kTemporaryAreaPassword.begin(), kTemporaryAreaPassword.end(), bytes.begin() + 4);
    return request;
}

std::span<const std::uint8_t> view(const platform::WipedArray<20>& request)
{
    return std::span<const std::uint8_t>(request.data(), 20);
}

// The unit of the same drive with the given logical-unit number: the address that is
// formatted. The addressed unit itself when the device tree does not show the sibling.
app::DeviceRef unitWithLun(DriveContext& context, const app::DeviceRef& device, int lun)
{
    if (device.bHid != app::AccessPath::DriveLetter)
        return device;
    const std::string node = device.path();
    const auto units = context.commands.bus().blockUnits();
    for (const auto& unit : units) {
        if (unit.devNode != node || unit.usbDevicePath.empty())
            continue;
        if (unit.lun == lun)
            return device;
        for (const auto& sibling : units)
            if (sibling.usbDevicePath == unit.usbDevicePath && sibling.lun == lun)
                return app::DeviceRef::make(device.bHid, sibling.devNode);
    }
    return device;
}

} // namespace

int DevResetDrive(DriveContext& context, const format::FormatHost& host, const app::DeviceRef& device,
    int bDevLun, std::optional<std::string_view> label)
{
    if (bDevLun != 0 && bDevLun != 1)
        return DevResetBadArgument;
    const auto area = static_cast<std::uint8_t>(bDevLun);
    transport::CommandLayer& commands = context.commands;

    if (int rc = DevCheckPresent(context, device); rc != SdmOk)
        return rc;
    transport::AreaTable table {};
    if (commands.CmdReadAreaTable(device, table) != 0 || !table.valid())
        return DevResetTableFailed;
    if (area >= table.areaCount() || table.kind(area) != 2)
        return DevResetWrongKind;

    transport::AreaStatus status {};
    if (commands.CmdGetAreaStatus(device, area, status) != 0)
        return DevResetStatusFailed;
    if (status.word(0) == 0 || (status.word(1) == 0 && status.word(2) == 1))
        return DevResetStatusFailed;

    if (status.word(1) == 0) {
        // An unguarded area is first guarded with the temporary password.
        if (SecuredOpenArea(context, device, area, view(openRequest(status.word(0)))) != 0)
            return DevResetGuardFailed;
        if (commands.CmdGetAreaStatus(device, area, status) != 0)
            return DevResetStatusFailed;
    }
    const std::uint32_t protectWord = status.word(1);

    // The label: at most 11 characters; none means 11 spaces.
    const std::string volumeLabel = label ? std::string(label->substr(0, 11)) : std::string(11, ' ');
    const app::DeviceRef unit = unitWithLun(context, device, bDevLun);

    if (bDevLun == 1) {
        const platform::WipedArray<20> zero;
        if (SecuredOpenArea(context, device, area, view(zero)) != 0)
            return DevResetManageOpenFailed;
        context.clock.sleepMs(200);
        if (commands.CmdGetAreaStatus(device, area, status) != 0 || status.word(0) == 0
            || status.word(1) != 0)
            return DevResetManageOpenFailed;
        if (SDM_FormatDrive(context, host, unit, volumeLabel, 1) != 0)
            return DevResetFormatFailed;
        return DevResetOk;
    }

    // The drive destroys the area's data, guards it with the temporary password and opens it.
    if (SecuredOpenArea(context, device, area, view(openRequest(protectWord))) != 0)
        return DevResetUserOpenFailed;
    context.clock.sleepMs(200);
    if (commands.CmdGetAreaStatus(device, area, status) != 0 || status.word(0) == 0
        || status.word(1) != protectWord)
        return DevResetUserStateWrong;
    if (SDM_FormatDrive(context, host, unit, volumeLabel, 0) != 0)
        return DevResetFormatFailed;
    if (SDM_ClosePrivate(context, device) != 0)
        return DevResetCloseFailed;
    context.clock.sleepMs(100);
    // The system reads the table again once the area is closed (results ignored).
    for (int pass = 0; pass < 2; ++pass) {
        if (commands.CmdReadAreaTable(device, table) != 0) {
            context.clock.sleepMs(100);
            (void)commands.CmdReadAreaTable(device, table);
        }
    }
    return DevResetOk;
}

} // namespace kxra::drive
