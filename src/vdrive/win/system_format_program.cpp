#include "vdrive/system_format_program.h"

#include <windows.h>

namespace kxra::vdrive {

bool systemFormatProgramTakesImages()
{
    return false; // FORMAT.COM X:
}

std::string driveLetterOfFolder(const std::filesystem::path& folder)
{
    const HANDLE handle
        = ::CreateFileW(folder.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length
        = ::GetFinalPathNameByHandleW(handle, path, MAX_PATH + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(handle);
    // "\\?\K:\": the folder is the root of drive K.
    const std::wstring_view name(path, length <= MAX_PATH ? length : 0);
    if (name.size() != 7 || !name.starts_with(L"\\\\?\\") || name[5] != L':' || name[6] != L'\\')
        return {};
    const wchar_t letter = name[4];
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')))
        return {};
    return { static_cast<char>(letter), ':' };
}

} // namespace kxra::vdrive
