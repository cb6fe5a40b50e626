#include "platform/private_file.h"

#include "platform/win/private_security.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <filesystem>
#include <random>

namespace kxra::platform {

PrivateFileResult writePrivateFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path target(win::widen(path));
    std::random_device random;
    std::wstring temporary;
    win::PrivateSecurity security(false);
    win::UniqueHandle file;
    for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
        temporary
            = (target.parent_path() / (L"." + target.filename().wstring() + L"." + std::to_wstring(random())))
                  .wstring();
        file.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file.valid())
        return PrivateFileResult::OpenFailed;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        ok = ::WriteFile(file.get(), bytes.data() + done,
                 static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30)), &written, nullptr)
            && written > 0;
        done += written;
    }
    ok = ok && ::FlushFileBuffers(file.get());
    file.reset();
    // The new file replaces the old one only once it is complete, and the rename is on disk
    // when the call returns.
    if (ok)
        ok = ::MoveFileExW(
            temporary.c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return PrivateFileResult::WriteFailed;
    }
    return PrivateFileResult::Written;
}

} // namespace kxra::platform
