#include "drive/sdm_private_area.h"

#include <algorithm>

#include "drive/dev_check_present.h"
#include "drive/secured_commands.h"
#include "platform/secure_memory.h"

namespace kxra::drive {

namespace {
constexpr std::uint8_t kPrivateArea = 0;
constexpr std::size_t kPasswordSize = 16;
} // namespace

int SDM_OpenPrivate(
    DriveContext& context, const app::DeviceRef& device, std::span<const std::uint8_t> password16)
{
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    if (password16.size() != kPasswordSize)
        return SdmPrivateFailed;
    return SecuredOpenPrivateArea(context, device, kPrivateArea, password16) == SecuredOk ? SdmPrivateOk
                                                                                          : SdmPrivateFailed;
}

int SDM_ChangePrivateAreaPassword(DriveContext& context, const app::DeviceRef& device,
    std::span<const std::uint8_t> oldPassword16, std::span<const std::uint8_t> newPassword16)
{
    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;
    if (oldPassword16.size() != kPasswordSize || newPassword16.size() != kPasswordSize)
        return SdmPrivateFailed;
    platform::WipedArray<2 * kPasswordSize> both;
    std::copy(oldPassword16.begin(), oldPassword16.end(), both.data());
    std::copy(newPassword16.begin(), newPassword16.end(), both.data() + kPasswordSize);
    return SecuredChangeAreaPassword(context, device, kPrivateArea, both.bytes()) == SecuredOk
        ? SdmPrivateOk
        : SdmPrivateFailed;
}

} // namespace kxra::drive
