#include "drive/config_reset.h"

#include "drive/config_page.h"
#include "drive/dev_check_present.h"
#include "drive/sdm_pages.h"
#include "drive/secured_commands.h"

namespace kxra::drive {

namespace {
// Page 0 as well: the wipe is the one operation that touches it.
constexpr unsigned kWipedPages = 16;
} // namespace

int DevResetUFD(DriveContext& context, const app::DeviceRef& device)
{
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    const ConfigPage zero {};
    for (unsigned page = 0; page < kWipedPages; ++page) {
        if (context.commands.CmdWritePageRaw(device, page, zero) == 0)
            continue;
        // A page guarded by another code: reset it (pages 1..15), or give it the
        // program's code again through a secured session.
        if (context.commands.CmdPageReset(device, page) == 0)
            continue;
        if (SecuredPageCodeReset(context, device, page, 1) != 0)
            return 1;
    }
    for (unsigned page = 0; page < kWipedPages; ++page) {
        if (context.commands.CmdWritePageRaw(device, page, zero) != 0)
            return 2;
    }
    if (InitPages(context, device, kFirstConfigPage, kLastConfigPage) != SdmPageOk)
        return 3;
    return SdmOk;
}

} // namespace kxra::drive
