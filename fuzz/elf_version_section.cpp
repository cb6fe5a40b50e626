// The ELF version-section reader over arbitrary bytes: every header field, offset and
// size comes from the input.

#include "app/elf_version_section.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)kxra::app::readElfVersionSection(std::span<const std::uint8_t>(data, size));
    return 0;
}
