#include "platform/device_removal_watch.h"

#include "platform/log.h"

namespace kxra::platform {

DeviceRemovalWatch::DeviceRemovalWatch(DeviceBus& bus, EventLoop& loop, std::string unitNode,
    std::string usbDevicePath, std::function<void()> onRemoved)
    : m_source(bus.watch())
    , m_unitNode(std::move(unitNode))
    , m_usbDevicePath(std::move(usbDevicePath))
    , m_onRemoved(std::move(onRemoved))
{
    if (m_source)
        m_watches = watchAll(loop, m_source->waitHandles(), [this] { drain(); });
    if (m_watches.empty())
        KXRA_WARN() << "the device bus offers no removal events";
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
    if (gone && m_onRemoved)
        m_onRemoved();
}

} // namespace kxra::platform
