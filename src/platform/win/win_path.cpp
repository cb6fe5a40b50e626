#include "platform/win/win_path.h"

#include <array>
#include <cctype>

namespace kxra::platform::win {

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool reservedName(std::string_view component)
{
    // The name counts without its extension and without trailing spaces or dots.
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    const std::string name = upper(stem);
    static constexpr std::array<std::string_view, 6> plain { "CON", "PRN", "AUX", "NUL", "CONIN$",
        "CONOUT$" };
    for (std::string_view reserved : plain)
        if (name == reserved)
            return true;
    if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")))
        return name[3] >= '1' && name[3] <= '9';
    return false;
}

} // namespace

bool namesDevice(std::string_view path)
{
    if (path.starts_with("\\\\.\\") || path.starts_with("//./"))
        return true;
    if (path.starts_with("\\\\?\\")) {
        const std::string rest = upper(path.substr(4));
        if (rest.starts_with("GLOBALROOT"))
            return true;
        // A volume's name without a separator after it opens the volume itself.
        if (rest.starts_with("VOLUME{") && rest.find('\\') == std::string::npos)
            return true;
    }
    const std::size_t slash = path.find_last_of("\\/:");
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !last.empty() && reservedName(last);
}

} // namespace kxra::platform::win
