#include "drive/dev_check_init.h"

#include "drive/sdm_pages.h"

#include <algorithm>

namespace kxra::drive {

int DevCheckInit(DriveContext& context, const app::DeviceRef& device, bool& reinitialised)
{
    reinitialised = false;
    bool policyInitialised = false;
    for (int number = kFirstConfigPage; number <= kLastConfigPage; ++number) {
        // Page 5 is initialised together with page 4; on its own when only it was wiped
        // (a full format cut inside its page wipe), or the drive could never be admitted.
        if (number == page::InitialCopy && policyInitialised)
            continue;
        ConfigPage buffer {};
        if (SDM_LoadPage(context, device, number, &buffer) == SdmPageOk)
            continue;
        context.clock.sleepMs(number == page::UserPassword ? 200 : 10);
        if (SDM_LoadPage(context, device, number, &buffer) == SdmPageOk)
            continue;
        if (context.commands.CmdReadPageRaw(device, static_cast<unsigned>(number), 0, buffer) != 0)
            return 2;
        if (std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; }))
            continue;
        const bool policyPage = number == page::Policy;
        if (InitPages(context, device, number, policyPage ? 2 : 1) != SdmPageOk)
            return policyPage ? 4 : 3;
        policyInitialised = policyInitialised || policyPage;
        reinitialised = true;
    }
    return SdmOk;
}

} // namespace kxra::drive
