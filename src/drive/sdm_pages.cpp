#include "drive/sdm_pages.h"

#include "drive/dev_check_present.h"

namespace kxra::drive {

namespace {

bool hasAddress(const app::DeviceRef& device)
{
    return device.DevPath[0] != 0;
}

} // namespace

int SDM_LoadPage(DriveContext& context, const app::DeviceRef& device, int page, ConfigPage* buffer)
{
    if (!hasAddress(device) || buffer == nullptr)
        return SdmPageBadArgument;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    if (!isConfigPageNumber(page))
        return SdmPageBadNumber;
    buffer->fill(0);
    if (context.commands.CmdReadPage(device, static_cast<unsigned>(page), context.pageAccessCodeText(), *buffer)
        != 0) {
        // Nothing half-read is handed on.
        buffer->fill(0);
        return SdmPageCommandFailed;
    }
    return SdmPageOk;
}

int SDM_SavePage(DriveContext& context, const app::DeviceRef& device, int page, const ConfigPage* buffer)
{
    if (!hasAddress(device) || buffer == nullptr)
        return SdmPageBadArgument;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    if (!isConfigPageNumber(page))
        return SdmPageBadNumber;
    if (context.commands.CmdWritePage(device, static_cast<unsigned>(page), context.pageAccessCodeText(), *buffer)
        != 0)
        return SdmPageCommandFailed;
    return SdmPageOk;
}

int InitPages(DriveContext& context, const app::DeviceRef& device, int firstPage, int count)
{
    if (!hasAddress(device) || count < 0)
        return SdmPageBadArgument;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    // The whole range is checked, not only its first page: a range running past page 15
    // would otherwise send initialisation commands for pages the drive does not have.
    if (!isConfigPageNumber(firstPage) || (count > 0 && !isConfigPageNumber(firstPage + count - 1)))
        return SdmPageBadNumber;
    const std::string code = context.pageAccessCodeText();
    for (int page = firstPage; page < firstPage + count; ++page) {
        const auto number = static_cast<unsigned>(page);
        if (context.commands.CmdPageInitStart(device, number, code) != 0
            || context.commands.CmdPageInitFinish(device, number, code) != 0)
            return SdmPageCommandFailed;
    }
    return SdmPageOk;
}

int ClearPage(DriveContext& context, const app::DeviceRef& device, int page)
{
    if (!hasAddress(device))
        return SdmPageBadArgument;
    if (!isConfigPageNumber(page))
        return SdmPageBadNumber;
    return context.commands.CmdPageReset(device, static_cast<unsigned>(page)) == 0 ? SdmPageOk
                                                                                    : SdmPageCommandFailed;
}

} // namespace kxra::drive
