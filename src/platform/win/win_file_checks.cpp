#include "platform/file_checks.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_path.h"
#include "platform/win/win_text.h"

#include <windows.h>

namespace kxra::platform {

std::string notARegularFile(const std::string& path, bool followLink, std::uint64_t maxBytes)
{
    if (win::namesDevice(path))
        return "a device";
    const std::wstring wide = win::widen(path);
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {};
        return win::windowsErrorText(code);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followLink)
        return "a symbolic link";
    std::uint64_t size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Followed: what the link points to.
        const win::UniqueHandle target(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target.valid())
            return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::string()
                                                            : win::windowsErrorText(::GetLastError());
        BY_HANDLE_FILE_INFORMATION info {};
        if (!::GetFileInformationByHandle(target.get(), &info))
            return win::windowsErrorText(::GetLastError());
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return "a folder";
        size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "a folder";
    }
    if (size > maxBytes)
        return "larger than " + std::to_string(maxBytes) + " bytes";
    return {};
}

} // namespace kxra::platform
