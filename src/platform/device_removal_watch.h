#pragma once

// The removal of one drive from the device bus, on Qt's event loop: the bus's event
// descriptor in a socket notifier, no polling.

#include "platform/device_bus.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string>

namespace kxra::platform {

class DeviceRemovalWatch : public QObject {
    Q_OBJECT
public:
    // unitNode: the user unit's whole-disk node; usbDevicePath: its USB device ("" when unknown).
    DeviceRemovalWatch(
        DeviceBus& bus, std::string unitNode, std::string usbDevicePath, QObject* parent = nullptr);
    ~DeviceRemovalWatch() override;
    // False when the bus offers no event descriptor.
    bool active() const { return m_notifier != nullptr; }

signals:
    void removed();

private:
    void drain();
    std::unique_ptr<DeviceEventSource> m_source;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_unitNode;
    std::string m_usbDevicePath;
};

} // namespace kxra::platform
