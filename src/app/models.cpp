#include "app/models.h"

namespace kxra::app {

const DriveModel* findModelByProductId(std::uint16_t productId)
{
    for (const auto& model : ModelTable) {
        if (model.storagePid == productId || model.hidPid == productId)
            return &model;
    }
    return nullptr;
}

} // namespace kxra::app
