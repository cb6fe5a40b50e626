#include "platform/win/shell_known_folders.h"

#include "platform/file.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>

namespace kxra::platform::win {

namespace {

std::optional<std::string> knownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    const HRESULT rc = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> result;
    if (SUCCEEDED(rc) && path != nullptr && *path != L'\0')
        result = narrow(path);
    ::CoTaskMemFree(path);
    if (result)
        while (result->size() > 3 && (result->back() == '\\' || result->back() == '/'))
            result->pop_back();
    return result;
}

// A folder of ours, made private when it is first made; nothing when it cannot be made.
std::optional<std::string> ownFolder(const std::string& parent, const std::string& name)
{
    const std::string path = parent + "\\" + name;
    const int rc = makePrivateFolder(path);
    if (rc != 0 && rc != -EEXIST)
        return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return std::nullopt;
    return path;
}

} // namespace

std::optional<std::string> ShellKnownFolders::path(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ApplicationData:
        return knownFolder(FOLDERID_RoamingAppData);
    case SpecialFolder::Startup:
        return knownFolder(FOLDERID_Startup);
    case SpecialFolder::Desktop:
        return knownFolder(FOLDERID_Desktop);
    case SpecialFolder::ProgramFiles:
        return knownFolder(FOLDERID_ProgramFiles).value_or("C:\\Program Files");
    case SpecialFolder::Runtime: {
        const auto local = knownFolder(FOLDERID_LocalAppData);
        if (!local)
            return std::nullopt;
        const auto kestrel = ownFolder(*local, "Kestrel");
        return kestrel ? ownFolder(*kestrel, "run") : std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace kxra::platform::win
