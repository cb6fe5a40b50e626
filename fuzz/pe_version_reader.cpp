// Outside bytes into the PE version reader: whatever the file holds, the reader
// answers with a result and reads nothing outside the input.

#include "app/pe_version_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> file(data, size);
    std::vector<std::uint8_t> block;
    if (kxra::app::readPeVersionBlock(file, block) == kxra::app::PeVersionResult::Found) {
        (void)kxra::app::queryVersionString(block, "041104b0", "FileVersion");
        if (auto translation = kxra::app::queryTranslation(block))
            (void)translation->codePage;
    }
    // The same bytes taken as a version block on their own, so the tree walk gets
    // fuzzed without having to get past the PE headers first.
    (void)kxra::app::queryVersionString(file, "040904b0", "FileVersion");
    (void)kxra::app::queryTranslation(file);
    return 0;
}
