#include "platform/win/win_volume_ops.h"

#include "platform/log.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <random>

namespace kxra::platform::win {

namespace {

constexpr int kMaxFlushedFiles = 10000;

std::wstring withSeparator(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path.push_back(L'\\');
    return path;
}

// "E:\" for any path on that volume; "" when the system does not tell.
std::wstring volumeRootOf(const std::wstring& path)
{
    wchar_t root[MAX_PATH * 2] = {};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH * 2))
        return {};
    return root;
}

// "\\.\E:" for "E:\", the volume's name without its separator for a mounted folder.
std::wstring volumeDeviceOf(const std::wstring& root)
{
    if (root.size() == 3 && root[1] == L':')
        return L"\\\\.\\" + root.substr(0, 2);
    wchar_t name[64] = {};
    if (!::GetVolumeNameForVolumeMountPointW(withSeparator(root).c_str(), name, 64))
        return {};
    std::wstring device(name);
    if (!device.empty() && device.back() == L'\\')
        device.pop_back();
    return device;
}

bool flushVolumeDevice(const std::wstring& device)
{
    if (device.empty())
        return false;
    {
        const UniqueHandle volume(::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (volume.valid() && ::FlushFileBuffers(volume.get()))
            return true;
    }
    // A volume that can be locked has written everything out: nothing else has it open.
    const UniqueHandle volume(::CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume.valid())
        return false;
    DWORD returned = 0;
    if (!::DeviceIoControl(volume.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
        return false;
    ::DeviceIoControl(volume.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    return true;
}

bool flushFilesUnder(const std::filesystem::path& folder)
{
    std::error_code error;
    int count = 0;
    bool all = true;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        if (++count > kMaxFlushedFiles)
            return false;
        const UniqueHandle file(::CreateFileW(it->path().wstring().c_str(), GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
        all = file.valid() && ::FlushFileBuffers(file.get()) && all;
    }
    return all && !error;
}

} // namespace

bool WinVolumeOps::flush(const std::string& mountPoint)
{
    if (mountPoint.empty())
        return false;
    const std::wstring path = widen(mountPoint);
    const std::wstring root = volumeRootOf(path);
    if (root.empty())
        return false;
    const bool isRoot
        = std::filesystem::path(withSeparator(path)) == std::filesystem::path(withSeparator(root));
    if (flushVolumeDevice(volumeDeviceOf(root)))
        return true;
    if (isRoot) {
        KXRA_LOG() << "volume not flushed:" << mountPoint << ::GetLastError();
        return false;
    }
    return flushFilesUnder(std::filesystem::path(path));
}

void WinVolumeOps::flushAll()
{
    const DWORD letters = ::GetLogicalDrives();
    for (int i = 2; i < 26; ++i) {
        if ((letters & (1u << i)) == 0)
            continue;
        const std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED)
            flushVolumeDevice(volumeDeviceOf(root));
    }
}

bool WinVolumeOps::probeWrite(const std::string& mountPoint)
{
    if (mountPoint.empty())
        return false;
    const std::wstring root = withSeparator(widen(mountPoint));
    std::wstring probe = root + L"P";
    // CREATE_NEW: an existing "P" belongs to the user and must survive the probe.
    UniqueHandle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.valid() && ::GetLastError() == ERROR_FILE_EXISTS) {
        std::random_device random;
        probe = root + L"P." + std::to_wstring(random());
        file.reset(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    }
    if (!file.valid()) {
        KXRA_LOG() << "volume not writable:" << mountPoint << ::GetLastError();
        return false;
    }
    return true;
}

} // namespace kxra::platform::win
