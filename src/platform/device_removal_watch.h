#pragma once

// The removal of one drive from the device bus, on the program's event loop: the bus's
// event handles watched, no polling. A drive that left before the watch began (between
// the unlock and the start of the monitor) is found by one look at the bus right after
// the events are subscribed, so that no removal falls between the two.

#include "platform/device_bus.h"
#include "platform/event_loop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxra::platform {

class DeviceRemovalWatch {
public:
    // unitNode: the user unit's whole-disk node; usbDevicePath: its USB device ("" when
    // unknown). onRemoved runs on the loop, once, when either left the bus; for a drive
    // that was gone already, on the loop's first turn (never inside the constructor).
    DeviceRemovalWatch(DeviceBus& bus, EventLoop& loop, std::string unitNode, std::string usbDevicePath,
        std::function<void()> onRemoved);
    ~DeviceRemovalWatch();
    DeviceRemovalWatch(const DeviceRemovalWatch&) = delete;
    DeviceRemovalWatch& operator=(const DeviceRemovalWatch&) = delete;
    // False when the bus offers no event handle.
    bool active() const { return !m_watches.empty(); }

private:
    bool stillOnBus(DeviceBus& bus) const;
    void drain();
    void removed();
    std::unique_ptr<DeviceEventSource> m_source;
    std::vector<std::unique_ptr<EventLoop::Registration>> m_watches;
    std::unique_ptr<EventLoop::Registration> m_goneAlready;
    std::string m_unitNode;
    std::string m_usbDevicePath;
    std::function<void()> m_onRemoved;
    bool m_reported = false;
};

} // namespace kxra::platform
