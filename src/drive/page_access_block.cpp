#include "drive/page_access_block.h"

#include "platform/settings_store.h"

#include <algorithm>

namespace kxra::drive {

PageAccessBlock makePageAccessBlock(
    const std::string& code, const std::array<std::uint8_t, kPageAccessFillerSize>& filler)
{
    PageAccessBlock block {};
    const std::string_view text(
        code.data(), std::min({ code.size(), code.find('\0'), kPageAccessCodeMaxLength }));
    std::copy(text.begin(), text.end(), block.begin());
    std::copy(filler.begin(), filler.end(), block.begin() + kPageAccessCodeBytes);
    return block;
}

PageAccessBlock defaultPageAccessBlock()
{
    return makePageAccessBlock(kDefaultPageAccessCode, kDefaultPageAccessFiller);
}

PageAccessBlock loadPageAccessBlock(platform::SettingsStore* settings)
{
    std::string code = kDefaultPageAccessCode;
    auto filler = kDefaultPageAccessFiller;
    if (settings != nullptr) {
        if (auto stored = settings->readString(kPageAccessSection, kPageAccessCodeKey); stored
            && !stored->empty() && stored->size() <= kPageAccessCodeMaxLength
            && stored->find('\0') == std::string::npos) {
            code = *stored;
        }
        if (auto stored = settings->readBytes(kPageAccessSection, kPageAccessFillerKey);
            stored && stored->size() == kPageAccessFillerSize) {
            std::copy(stored->begin(), stored->end(), filler.begin());
        }
    }
    return makePageAccessBlock(code, filler);
}

PageAccessCode pageAccessCode(const PageAccessBlock& block)
{
    PageAccessCode code {};
    std::copy_n(block.begin(), kPageAccessCodeBytes, code.begin());
    return code;
}

} // namespace kxra::drive
