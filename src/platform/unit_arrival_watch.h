#pragma once

// Block units and partitions arriving on the device bus, on the program's event loop:
// the bus's event handles watched, no polling. Changed media (an event for a unit that
// was there before) are not arrivals.

#include "platform/device_bus.h"
#include "platform/event_loop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxra::platform {

class UnitArrivalWatch {
public:
    // onArrived runs on the loop with the node of each unit or partition that arrived.
    UnitArrivalWatch(DeviceBus& bus, EventLoop& loop, std::function<void(const std::string& node)> onArrived);
    ~UnitArrivalWatch();
    UnitArrivalWatch(const UnitArrivalWatch&) = delete;
    UnitArrivalWatch& operator=(const UnitArrivalWatch&) = delete;
    // False when the bus offers no event handle.
    bool active() const { return !m_watches.empty(); }

private:
    void drain();
    std::unique_ptr<DeviceEventSource> m_source;
    std::vector<std::unique_ptr<EventLoop::Registration>> m_watches;
    std::function<void(const std::string&)> m_onArrived;
};

} // namespace kxra::platform
