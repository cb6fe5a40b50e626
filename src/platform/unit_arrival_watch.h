#pragma once

// Block units and partitions arriving on the device bus, on Qt's event loop: the
// bus's event descriptor in a socket notifier, no polling. Changed media (an event
// for a unit that was there before) are not arrivals.

#include "platform/device_bus.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace kxra::platform {

class UnitArrivalWatch : public QObject {
    Q_OBJECT
public:
    explicit UnitArrivalWatch(DeviceBus& bus, QObject* parent = nullptr);
    ~UnitArrivalWatch() override;
    // False when the bus offers no event descriptor.
    bool active() const { return m_notifier != nullptr; }

signals:
    void unitArrived(const QString& node);

private:
    void drain();
    std::unique_ptr<DeviceEventSource> m_source;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kxra::platform
