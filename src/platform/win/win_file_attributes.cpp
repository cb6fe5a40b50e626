#include "platform/win/win_file_attributes.h"

#include "platform/log.h"
#include "platform/win/unique_handle.h"

#include <windows.h>

namespace kxra::platform::win {

bool WinFileAttributes::setHidden(File& file, const std::string& path)
{
    if (!file.valid())
        return false;
    // The caller's handle may be open for reading only: a second one may write attributes.
    const UniqueHandle writer(
        ::ReOpenFile(reinterpret_cast<HANDLE>(file.native()), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS));
    const HANDLE handle = writer.get();
    FILE_BASIC_INFO basic {};
    if (!writer.valid() || !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        KXRA_LOG() << "no attributes on" << path << ::GetLastError();
        return false;
    }
    basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    // Zero times are left as they are.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.LastWriteTime.QuadPart
        = basic.ChangeTime.QuadPart = 0;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        KXRA_WARN() << "the hidden attribute cannot be set on" << path << ::GetLastError();
        return false;
    }
    return true;
}

} // namespace kxra::platform::win
