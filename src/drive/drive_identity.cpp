#include "drive/drive_identity.h"

#include "app/models.h"
#include "drive/drive_info.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"

#include <algorithm>

namespace kxra::drive {

namespace {

constexpr const char* kPasswordToolName = "ZARUDEDI_R.exe";

void setMessage(app::UiMessage* message, int stringId, std::vector<std::string> args)
{
    if (message == nullptr)
        return;
    *message = app::UiMessage {};
    message->stringId = stringId;
    message->args = std::move(args);
}

std::string acceptedModels()
{
    return std::string(app::AcceptedModelsText);
}

bool isAcceptedId(std::uint16_t vendorId, std::uint16_t productId)
{
    if (vendorId != app::KestrelVendorId)
        return false;
    const app::DriveModel* model = app::findModelByProductId(productId);
    return model != nullptr && model->accepted;
}

} // namespace

int CheckAcceptedDrive(DriveContext& context, const app::DeviceRef& device, app::UiMessage* message)
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    if (DevGetVidPid(context, device, vendorId, productId) != SdmOk) {
        if (device.bHid == app::AccessPath::Hid)
            setMessage(message, identity_message::NotConnectedEnd, { acceptedModels(), context.state.ProgramName });
        else
            setMessage(message, identity_message::NotConnected, { acceptedModels() });
        return 0;
    }
    if (!isAcceptedId(vendorId, productId)) {
        setMessage(message, identity_message::IdError, { acceptedModels() });
        return 0;
    }
    context.state.ProgramName = kPasswordToolName;
    return 1;
}

int CheckDriveIdentity(
    DriveContext& context, const app::DeviceRef& device, bool firstConnection, app::UiMessage* message)
{
    if (CheckAcceptedDrive(context, device, message) != 1)
        return 0;
    ConfigPage page2 {};
    if (SDM_LoadPage(context, device, page::AdminKey, &page2) != SdmPageOk) {
        setMessage(message, identity_message::NotConnected, { acceptedModels() });
        return 0;
    }
    const KeyBytes identity = HAP2(page2).identity();
    if (!std::equal(identity.begin(), identity.end(), context.state.AdmittedIdentity.begin(),
            context.state.AdmittedIdentity.end())) {
        setMessage(message, firstConnection ? identity_message::NotFirstDrive : identity_message::OtherMasterKey,
            { acceptedModels() });
        return 0;
    }
    return 1;
}

int ModelName(DriveContext& context, const app::DeviceRef& device, std::string& modelName)
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    if (DevGetVidPid(context, device, vendorId, productId) != SdmOk)
        return 0;
    if (const app::DriveModel* model = app::findModelByProductId(productId))
        modelName = std::string(model->name);
    return 0;
}

} // namespace kxra::drive
