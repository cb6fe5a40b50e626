#include "platform/secure_memory.h"

#include <string.h>

namespace kxra::platform {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (!data || size == 0)
        return;
    // explicit_bzero is kept by the compiler even when the memory is freed right after.
    explicit_bzero(data, size);
}

} // namespace kxra::platform
