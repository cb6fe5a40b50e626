#include "platform/unit_arrival_watch.h"

#include "platform/log.h"

namespace kxra::platform {

UnitArrivalWatch::UnitArrivalWatch(
    DeviceBus& bus, EventLoop& loop, std::function<void(const std::string& node)> onArrived)
    : m_source(bus.watch())
    , m_onArrived(std::move(onArrived))
{
    if (m_source)
        m_watches = watchAll(loop, m_source->waitHandles(), [this] { drain(); });
    if (m_watches.empty())
        KXRA_WARN() << "the device bus offers no arrival events";
}

UnitArrivalWatch::~UnitArrivalWatch() = default;

void UnitArrivalWatch::drain()
{
    while (auto event = m_source->next(0)) {
        if (event->kind == DeviceEventKind::Added && event->subsystem == "block" && !event->devNode.empty()
            && m_onArrived)
            m_onArrived(event->devNode);
    }
}

} // namespace kxra::platform
