#include "platform/unit_arrival_watch.h"

#include "platform/log.h"

namespace kxra::platform {

UnitArrivalWatch::UnitArrivalWatch(DeviceBus& bus, QObject* parent)
    : QObject(parent)
    , m_source(bus.watch())
{
    if (!m_source || m_source->fd() < 0) {
        KXRA_WARN() << "the device bus offers no arrival events";
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_source->fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UnitArrivalWatch::drain);
}

UnitArrivalWatch::~UnitArrivalWatch() = default;

void UnitArrivalWatch::drain()
{
    while (auto event = m_source->next(0)) {
        if (event->kind == DeviceEventKind::Added && event->subsystem == "block" && !event->devNode.empty())
            emit unitArrived(QString::fromStdString(event->devNode));
    }
}

} // namespace kxra::platform
