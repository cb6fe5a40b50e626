#include "platform/device_removal_watch.h"

#include "platform/log.h"

#include <algorithm>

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
    // Subscribed first, looked second: a removal is either in the events or already
    // missing from the bus.
    if (!stillOnBus(bus)) {
        KXRA_LOG() << "the drive left the bus before its removal was watched";
        m_goneAlready = loop.startTimer(0, [this] { removed(); });
    }
}

DeviceRemovalWatch::~DeviceRemovalWatch() = default;

bool DeviceRemovalWatch::stillOnBus(DeviceBus& bus) const
{
    if (m_unitNode.empty() && m_usbDevicePath.empty())
        return true; // nothing named: nothing to miss
    if (!m_unitNode.empty()) {
        const auto units = bus.blockUnits();
        if (std::any_of(
                units.begin(), units.end(), [this](const auto& u) { return u.devNode == m_unitNode; }))
            return true;
    }
    if (!m_usbDevicePath.empty()) {
        const auto devices = bus.usbDevices();
        if (std::any_of(devices.begin(), devices.end(),
                [this](const auto& d) { return d.sysPath == m_usbDevicePath; }))
            return true;
    }
    return false;
}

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
        removed();
}

void DeviceRemovalWatch::removed()
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_onRemoved)
        m_onRemoved();
}

} // namespace kxra::platform
