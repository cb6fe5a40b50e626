#include "platform/folder_watch.h"

#include "platform/win/win_text.h"

#include <windows.h>

namespace kxra::platform {

namespace {

// A change notification of the folder: its handle is signalled when an entry was created,
// removed, renamed or written, and re-armed by each wait that took the change.
class ChangeNotificationWatch : public FolderWatch {
public:
    explicit ChangeNotificationWatch(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~ChangeNotificationWatch() override { ::FindCloseChangeNotification(m_handle); }
    ChangeNotificationWatch(const ChangeNotificationWatch&) = delete;
    ChangeNotificationWatch& operator=(const ChangeNotificationWatch&) = delete;

    WaitHandle handle() const override { return WaitHandle { reinterpret_cast<std::intptr_t>(m_handle) }; }
    bool waitForChange(unsigned timeoutMs) override
    {
        if (::WaitForSingleObject(m_handle, timeoutMs) != WAIT_OBJECT_0)
            return false;
        // Everything that happened so far counts as this one change.
        do {
            if (!::FindNextChangeNotification(m_handle))
                break;
        } while (::WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0);
        return true;
    }

private:
    HANDLE m_handle;
};

} // namespace

std::unique_ptr<FolderWatch> watchFolder(const std::string& path)
{
    const HANDLE handle = ::FindFirstChangeNotificationW(win::widen(path).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE
            | FILE_NOTIFY_CHANGE_SIZE);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<ChangeNotificationWatch>(handle);
}

} // namespace kxra::platform
