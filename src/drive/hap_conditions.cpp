#include "drive/hap_conditions.h"

namespace kxra::drive {

std::string FileConditionPage::path(std::size_t slot) const
{
    if (slot >= kPathsPerPage) {
        return {};
    }
    return fields::readText(p(), { kPathSize * slot, kPathSize });
}

bool FileConditionPage::setPath(std::size_t slot, std::string_view path)
{
    if (slot >= kPathsPerPage) {
        return false;
    }
    fields::writeText(p(), { kPathSize * slot, kPathSize }, path);
    return true;
}

} // namespace kxra::drive
