#include "app/run_mode.h"

#include <algorithm>
#include <cctype>

namespace kxra::app {

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

RunModeKind runModeFromProgramPath(const std::string& argv0)
{
    constexpr std::size_t Tail = 12;
    const std::string tail = argv0.size() > Tail ? argv0.substr(argv0.size() - Tail) : argv0;
    return lowered(tail) == "reduruzi.exe" ? RunModeKind::ReduRuziMode : RunModeKind::PasswordMode;
}

std::string instanceFolderName(int compactVersion)
{
    return "PL" + std::to_string(compactVersion);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool sameFolderIgnoringCase(const std::string& a, const std::string& b)
{
    return lowered(withoutTrailingSeparators(a)) == lowered(withoutTrailingSeparators(b));
}

const char* instanceProgramName(RunModeKind mode)
{
    return mode == RunModeKind::ReduRuziMode ? "reduruzi.exe" : "VADEVODO.exe";
}

} // namespace kxra::app
