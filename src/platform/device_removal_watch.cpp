#include "platform/device_removal_watch.h"

#include "platform/log.h"

namespace kxra::platform {

DeviceRemovalWatch::DeviceRemovalWatch(
    DeviceBus& bus, std::string unitNode, std::string usbDevicePath, QObject* parent)
    : QObject(parent)
    , m_source(bus.watch())
    , m_unitNode(std::move(unitNode))
    , m_usbDevicePath(std::move(usbDevicePath))
{
    if (!m_source || m_source->fd() < 0) {
        KXRA_WARN() << "the device bus offers no removal events";
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_source->fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DeviceRemovalWatch::drain);
}

DeviceRemovalWatch::~DeviceRemovalWatch() = default;

void DeviceRemovalWatch::drain()
{
    bool gone = false;
    while (auto event = m_source->next(0)) {
        if (event->kind != DeviceEventKind::Removed)
            continue;
        if ((!m_unitNode.empty() && event->devNode == m_unitNode)
            || (!m_usbDevicePath.empty() && event->sysPath == m_usbDevicePath))
            gone = true;
    }
    if (gone)
        emit removed();
}

} // namespace kxra::platform
