#include "drive/drive_context.h"

namespace kxra::drive {

std::string DriveContext::pageAccessCodeText() const
{
    std::string code;
    for (std::size_t i = 0; i < kPageAccessCodeMaxLength && pageAccess[i] != 0; ++i)
        code.push_back(static_cast<char>(pageAccess[i]));
    return code;
}

} // namespace kxra::drive
