#include "drive/area_operations.h"

#include "drive/dev_check_present.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "transport/platform_error.h"

#include <cerrno>

namespace kxra::drive {

namespace {

// AreaStatus words.
constexpr std::size_t kExistsWord = 0;
constexpr std::size_t kProtectWord = 1;
constexpr std::size_t kOpenWord = 2;

// A close that got no answer: 255 on routes that report it so, a time-out or a vanished
// device on the pass-through route.
bool noAnswer(int result)
{
    return result == 255 || result == transport::platformError(ETIMEDOUT)
        || result == transport::platformError(ENODEV);
}

} // namespace

int DevGetAreaInfo(DriveContext& context, const app::DeviceRef& device, std::uint32_t& totalSectors,
    std::uint32_t& area1Sectors, std::uint32_t& area0Sectors)
{
    totalSectors = 0;
    area1Sectors = 0;
    area0Sectors = 0;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    transport::AreaTable table;
    if (context.commands.CmdReadAreaTable(device, table) != 0)
        return 2;
    if (table.areaCount() != 2)
        return 3;
    if (table.kind(0) != kHandledAreaKind || table.kind(1) != kHandledAreaKind)
        return 4;
    area0Sectors = table.sectors(0);
    area1Sectors = table.sectors(1);
    // The two sizes come from the drive: a sum that does not fit in 32 bits saturates
    // rather than wrapping to a small total.
    const std::uint64_t total = std::uint64_t { area0Sectors } + area1Sectors;
    totalSectors = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
    return SdmOk;
}

int DevPAWriteProtect(DriveContext& context, const app::DeviceRef& device, unsigned areaIndex, bool protect)
{
    if (areaIndex > kMaxAreaIndex)
        return SdmBadArgument;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    transport::AreaTable table;
    if (context.commands.CmdReadAreaTable(device, table) != 0 || !table.valid())
        return 2;
    if (areaIndex >= table.areaCount())
        return 3;
    const std::uint16_t attributes = table.attributes(areaIndex);
    const bool isProtected = (attributes & 1u) != 0;
    if (isProtected == protect)
        return SdmOk;
    // Unprotecting clears the whole word, not only bit 0.
    const std::uint16_t newAttributes = protect ? static_cast<std::uint16_t>(attributes | 1u) : 0;
    if (context.commands.CmdSetAreaAttributes(
            device, static_cast<std::uint8_t>(areaIndex), kHandledAreaKind, newAttributes)
        != 0)
        return 4;
    return SdmOk;
}

int SDM_LockPublic(DriveContext& context, const app::DeviceRef& device, bool protect)
{
    ConfigPage page3 {};
    if (SDM_LoadPage(context, device, page::State, &page3) != SdmPageOk)
        return 2;
    if (DevPAWriteProtect(context, device, kManagementArea, protect) != SdmOk)
        return 3;
    HAP3 state(page3);
    const std::uint8_t mirror = protect ? 1 : 0;
    if (state.managementProtectMirror() == mirror)
        return SdmOk;
    state.setManagementProtectMirror(mirror);
    if (SDM_SavePage(context, device, page::State, &page3) != SdmPageOk)
        return 4;
    return SdmOk;
}

int SDM_ClosePrivate(DriveContext& context, const app::DeviceRef& device)
{
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    transport::AreaStatus status;
    if (context.commands.CmdGetAreaStatus(device, kPrivateArea, status) != 0)
        return 2;
    if (status.word(kProtectWord) == 0)
        return SdmOk;
    const int closed = context.commands.CmdCloseArea(device, kPrivateArea);
    if (closed == 0)
        return SdmOk;
    return noAnswer(closed) ? 4 : 3;
}

int DevGetPrivateState(
    DriveContext& context, const app::DeviceRef& device, bool& open, std::uint32_t& protectionWord)
{
    open = false;
    protectionWord = 0;
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    transport::AreaStatus status;
    if (context.commands.CmdGetAreaStatus(device, kPrivateArea, status) != 0)
        return 2;
    if (status.word(kExistsWord) == 0)
        return 3;
    open = status.word(kOpenWord) != 0;
    protectionWord = status.word(kProtectWord);
    return SdmOk;
}

} // namespace kxra::drive
