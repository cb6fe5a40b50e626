#include "platform/win/device_notifications.h"

#include "platform/win/device_tree.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"
#include "platform/win/window_thread.h"

#include <windows.h>

#include <dbt.h>
#include <initguid.h>
#include <usbiodef.h>
#include <winioctl.h>

extern "C" {
#include <hidsdi.h>
}

#include <deque>
#include <map>
#include <mutex>

namespace kxra::platform::win {

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class BroadcastEvents : public DeviceEventSource {
public:
    BroadcastEvents()
        : m_ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        ::HidD_GetHidGuid(&m_hidClass);
        // The disks present now: a removal names a disk by its interface only.
        for (const DeviceInterface& disk : presentInterfaces(GUID_DEVINTERFACE_DISK))
            remember(disk.path);
        rememberVolumes();
    }
    ~BroadcastEvents() override
    {
        m_thread.reset();
        for (const HDEVNOTIFY registration : m_registrations)
            ::UnregisterDeviceNotification(registration);
    }

    bool start()
    {
        if (!m_ready.valid())
            return false;
        m_thread = std::make_unique<WindowThread>();
        return m_thread->start(
            L"kxra device events",
            [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
                if (message != WM_DEVICECHANGE)
                    return std::nullopt;
                onDeviceChange(wParam, lParam);
                return TRUE;
            },
            [this](HWND window) {
                for (const GUID& interfaceClass :
                    { GUID_DEVINTERFACE_DISK, GUID_DEVINTERFACE_USB_DEVICE, m_hidClass }) {
                    DEV_BROADCAST_DEVICEINTERFACE_W filter {};
                    filter.dbcc_size = sizeof filter;
                    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
                    filter.dbcc_classguid = interfaceClass;
                    if (const HDEVNOTIFY registration
                        = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
                        m_registrations.push_back(registration);
                }
            },
            {}, nullptr);
    }

    std::vector<WaitHandle> waitHandles() const override
    {
        if (!m_thread)
            return {};
        return { WaitHandle { reinterpret_cast<std::intptr_t>(m_ready.get()) } };
    }

    std::optional<DeviceEvent> next(unsigned timeoutMs) override
    {
        if (::WaitForSingleObject(m_ready.get(), timeoutMs) != WAIT_OBJECT_0)
            return std::nullopt;
        std::lock_guard guard(m_mutex);
        if (m_events.empty()) {
            ::ResetEvent(m_ready.get());
            return std::nullopt;
        }
        DeviceEvent event = std::move(m_events.front());
        m_events.pop_front();
        if (m_events.empty())
            ::ResetEvent(m_ready.get());
        return event;
    }

private:
    void remember(const std::wstring& interfacePath)
    {
        if (const auto number = storageNumberOf(interfacePath)) {
            std::lock_guard guard(m_mutex);
            m_diskNodes[lowerCase(narrow(interfacePath))] = physicalDriveNode(number->deviceNumber);
        }
    }

    void rememberVolumes()
    {
        for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
            const std::wstring root = std::wstring(1, letter) + L":\\";
            wchar_t name[64] = {};
            if (::GetVolumeNameForVolumeMountPointW(root.c_str(), name, 64)) {
                std::wstring volume(name);
                if (!volume.empty() && volume.back() == L'\\')
                    volume.pop_back();
                std::lock_guard guard(m_mutex);
                m_volumes[letter] = narrow(volume);
            }
        }
    }

    void push(DeviceEvent event)
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back(std::move(event));
        ::SetEvent(m_ready.get());
    }

    void onDeviceChange(WPARAM change, LPARAM data)
    {
        if ((change != DBT_DEVICEARRIVAL && change != DBT_DEVICEREMOVECOMPLETE) || data == 0)
            return;
        const bool arrived = change == DBT_DEVICEARRIVAL;
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
        DeviceEvent event;
        event.kind = arrived ? DeviceEventKind::Added : DeviceEventKind::Removed;
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(data);
            const std::wstring path = device->dbcc_name;
            event.sysPath = instanceIdOfInterfacePath(path);
            if (IsEqualGUID(device->dbcc_classguid, GUID_DEVINTERFACE_DISK)) {
                event.subsystem = "block";
                if (arrived)
                    remember(path);
                std::lock_guard guard(m_mutex);
                const auto known = m_diskNodes.find(lowerCase(narrow(path)));
                if (known != m_diskNodes.end())
                    event.devNode = known->second;
            } else if (IsEqualGUID(device->dbcc_classguid, GUID_DEVINTERFACE_USB_DEVICE)) {
                event.subsystem = "usb";
            } else {
                event.subsystem = "hidraw";
                event.devNode = narrow(path);
            }
            push(std::move(event));
            return;
        }
        if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(data);
            if (volume->dbcv_flags != 0)
                return; // a changed medium or a network drive: no unit came or went
            if (arrived)
                rememberVolumes();
            for (int bit = 0; bit < 26; ++bit) {
                if ((volume->dbcv_unitmask & (1u << bit)) == 0)
                    continue;
                DeviceEvent letterEvent = event;
                letterEvent.subsystem = "block";
                std::lock_guard guard(m_mutex);
                const auto known = m_volumes.find(static_cast<wchar_t>(L'A' + bit));
                if (known != m_volumes.end())
                    letterEvent.devNode = known->second;
                m_events.push_back(std::move(letterEvent));
                ::SetEvent(m_ready.get());
            }
        }
    }

    GUID m_hidClass {};
    UniqueHandle m_ready;
    std::mutex m_mutex;
    std::deque<DeviceEvent> m_events;
    std::map<std::string, std::string> m_diskNodes; // interface path (lower case) -> disk node
    std::map<wchar_t, std::string> m_volumes; // drive letter -> volume name
    std::vector<HDEVNOTIFY> m_registrations;
    std::unique_ptr<WindowThread> m_thread;
};

} // namespace

std::unique_ptr<DeviceEventSource> watchDeviceBroadcasts()
{
    auto events = std::make_unique<BroadcastEvents>();
    if (!events->start())
        return nullptr;
    return events;
}

} // namespace kxra::platform::win
