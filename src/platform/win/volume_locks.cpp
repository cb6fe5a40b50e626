#include "platform/win/volume_locks.h"

#include "platform/win/device_tree.h"
#include "platform/win/win_text.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>

namespace kxra::platform::win {

namespace {

// The volume names of a disk ("\\?\Volume{...}", without the separator).
std::vector<std::wstring> volumesOf(std::uint32_t diskNumber)
{
    std::vector<std::wstring> found;
    wchar_t name[MAX_PATH] = {};
    const HANDLE search = ::FindFirstVolumeW(name, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        std::wstring volume(name);
        if (!volume.empty() && volume.back() == L'\\')
            volume.pop_back();
        const auto number = storageNumberOf(volume);
        if (number && number->deviceNumber == diskNumber)
            found.push_back(volume);
    } while (::FindNextVolumeW(search, name, MAX_PATH));
    ::FindVolumeClose(search);
    return found;
}

} // namespace

long long diskNumberOfNode(const std::string& unitNode)
{
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (!upperCase(unitNode).starts_with(upperCase(prefix)) || unitNode.size() == prefix.size()
        || unitNode.size() > prefix.size() + 6)
        return -1;
    long long number = 0;
    for (std::size_t i = prefix.size(); i < unitNode.size(); ++i) {
        if (unitNode[i] < '0' || unitNode[i] > '9')
            return -1;
        number = number * 10 + (unitNode[i] - '0');
    }
    return number;
}

int VolumeLocks::lockDisk(std::uint32_t diskNumber, int tries, unsigned pauseMs)
{
    release();
    for (const std::wstring& volume : volumesOf(diskNumber)) {
        UniqueHandle handle(::CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!handle.valid()) {
            const int error = lastErrno();
            release();
            return -error;
        }
        DWORD returned = 0;
        bool locked = false;
        for (int attempt = 0; attempt < tries && !locked; ++attempt) {
            if (attempt > 0)
                ::Sleep(pauseMs);
            locked = ::DeviceIoControl(
                handle.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
        }
        if (!locked) {
            release();
            return -EBUSY;
        }
        ::DeviceIoControl(handle.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
        m_volumes.push_back(std::move(handle));
    }
    return 0;
}

void VolumeLocks::release()
{
    for (const UniqueHandle& volume : m_volumes) {
        DWORD returned = 0;
        ::DeviceIoControl(volume.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    }
    m_volumes.clear();
}

} // namespace kxra::platform::win
