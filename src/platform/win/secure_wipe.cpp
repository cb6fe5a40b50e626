#include "platform/secure_memory.h"

#include <windows.h>

namespace kxra::platform {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (!data || size == 0)
        return;
    // SecureZeroMemory is kept by the compiler even when the memory is freed right after.
    ::SecureZeroMemory(data, size);
}

} // namespace kxra::platform
