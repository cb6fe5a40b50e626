#include "app/run_mode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kxra::app {

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "/" everywhere; the system's own separator too where it is another ("\\" on Windows,
// where a path from the system has backslashes and one of ours may have both).
constexpr bool isSeparator(char c)
{
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && isSeparator(path.back()))
        path.pop_back();
    return path;
}

std::string withSlashes(std::string path)
{
    std::replace_if(path.begin(), path.end(), isSeparator, '/');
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
    const auto slash = std::find_if(path.rbegin(), path.rend(), isSeparator);
    return slash == path.rend() ? std::string()
                                : path.substr(0, static_cast<std::size_t>(path.rend() - slash));
}

bool sameFolderIgnoringCase(const std::string& a, const std::string& b)
{
    return lowered(withSlashes(withoutTrailingSeparators(a)))
        == lowered(withSlashes(withoutTrailingSeparators(b)));
}

const char* instanceProgramName(RunModeKind mode)
{
    return mode == RunModeKind::ReduRuziMode ? "reduruzi.exe" : "VADEVODO.exe";
}

} // namespace kxra::app
