#include "vdrive/usb_drive_device.h"

#include <algorithm>

namespace kxra::vdrive {

namespace {

// bmRequestType values
constexpr std::uint8_t kToDevice = 0x00, kFromDevice = 0x80;
constexpr std::uint8_t kFromInterface = 0x81, kToEndpoint = 0x02, kFromEndpoint = 0x82;
constexpr std::uint8_t kClassToInterface = 0x21, kClassFromInterface = 0xA1;
// standard requests
constexpr std::uint8_t kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kGetDescriptor = 6,
                       kGetConfiguration = 8, kSetConfiguration = 9, kGetInterface = 10, kSetInterface = 11;
// HID class requests
constexpr std::uint8_t kGetReport = 0x01, kGetIdle = 0x02, kGetProtocol = 0x03, kSetReport = 0x09,
                       kSetIdle = 0x0A, kSetProtocol = 0x0B;
// Bulk-Only class requests
constexpr std::uint8_t kGetMaxLun = 0xFE, kMassStorageReset = 0xFF;

std::vector<std::uint8_t> upTo(std::vector<std::uint8_t> bytes, std::uint32_t length)
{
    if (bytes.size() > length)
        bytes.resize(length);
    return bytes;
}

} // namespace

UsbDriveDevice::UsbDriveDevice(UsbDriveBackend& drive, const DriveState& atAttach)
    : m_drive(drive)
    , m_endpoints(usbEndpoints(atAttach))
    , m_storage(drive, atAttach)
    , m_hid([&drive](std::span<const std::uint8_t> cdb, platform::DataDirection dir,
                std::span<const std::uint8_t> out,
                std::size_t inLength) { return drive.run(-1, cdb, dir, out, inLength); })
{
}

UrbAnswer UsbDriveDevice::submit(
    std::uint8_t endpoint, const UsbSetup& setup, std::span<const std::uint8_t> out, std::uint32_t inLength)
{
    if ((endpoint & 0x0F) == 0)
        return control(setup, out, inLength);
    if (endpoint == m_endpoints.bulkOut)
        return m_storage.bulkOut(out);
    if (endpoint == m_endpoints.bulkIn)
        return m_storage.bulkIn(inLength);
    if (hidPersonality() && endpoint == m_endpoints.interruptOut) {
        // 62 bytes on the wire: the report id 0 goes in front again
        HidReport report {};
        std::copy_n(out.begin(), std::min<std::size_t>(out.size(), usb::kHidReportBytes), report.begin() + 1);
        m_hid.receive(report);
        return m_hid.gone() ? UrbAnswer::disconnect() : UrbAnswer::out(out.size());
    }
    if (hidPersonality() && endpoint == m_endpoints.interruptIn)
        return hidIn(inLength);
    return UrbAnswer::stall();
}

std::optional<UrbAnswer> UsbDriveDevice::retry(std::uint8_t endpoint, std::uint32_t inLength)
{
    UrbAnswer a;
    if (hidPersonality() && endpoint == m_endpoints.interruptIn)
        a = hidIn(inLength);
    else if (endpoint == m_endpoints.bulkIn)
        a = m_storage.bulkIn(inLength);
    else
        return UrbAnswer::stall();
    if (a.kind == UrbAnswer::Kind::Pending)
        return std::nullopt;
    return a;
}

UrbAnswer UsbDriveDevice::hidIn(std::uint32_t inLength)
{
    if (m_hid.gone())
        return UrbAnswer::disconnect();
    if (!m_hid.hasReport())
        return UrbAnswer::pending(); // an interrupt IN waits until a report is queued
    const HidReport r = m_hid.takeReport();
    return UrbAnswer::in(upTo({ r.begin() + 1, r.end() }, inLength));
}

UrbAnswer UsbDriveDevice::control(
    const UsbSetup& setup, std::span<const std::uint8_t> out, std::uint32_t inLength)
{
    const std::uint8_t type = setup[0], request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    const std::uint16_t index = static_cast<std::uint16_t>(setup[4] | setup[5] << 8);
    const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | setup[7] << 8);
    const std::uint32_t room = std::min<std::uint32_t>(inLength, length);
    const bool hidInterface
        = hidPersonality() && index == static_cast<std::uint16_t>(m_endpoints.hidInterface);
    const bool storageInterface = index == m_endpoints.storageInterface;

    if (type == kFromDevice && request == kGetDescriptor) {
        const auto descriptorType = static_cast<std::uint8_t>(value >> 8);
        if (descriptorType < 1 || descriptorType > 3)
            return UrbAnswer::stall(); // no device qualifier, no other-speed configuration
        const DescriptorAnswer answer = m_drive.descriptor(descriptorType, static_cast<std::uint8_t>(value));
        if (answer.error == -ENODEV)
            return UrbAnswer::disconnect();
        if (answer.error != 0 || answer.descriptor.empty())
            return UrbAnswer::stall();
        if (answer.switched)
            m_reenumerate = true;
        return UrbAnswer::in(upTo(answer.descriptor, room));
    }
    if (type == kFromInterface && request == kGetDescriptor && hidInterface) {
        if ((value >> 8) == usb::kHidReportType)
            return UrbAnswer::in(upTo(hidReportDescriptor(), room));
        if ((value >> 8) == usb::kHidDescriptorType)
            return UrbAnswer::in(upTo(hidClassDescriptor(), room));
        return UrbAnswer::stall();
    }
    switch (type) {
    case kToDevice:
        if (request == kSetConfiguration && value <= 1) {
            m_configuration = static_cast<std::uint8_t>(value);
            return UrbAnswer::out(0);
        }
        if (request == kClearFeature || request == kSetFeature) // remote wake-up: nothing to do
            return UrbAnswer::out(0);
        return UrbAnswer::stall();
    case kFromDevice:
        if (request == kGetStatus)
            return UrbAnswer::in(upTo({ 0, 0 }, room)); // bus-powered, no remote wake-up
        if (request == kGetConfiguration)
            return UrbAnswer::in(upTo({ m_configuration }, room));
        return UrbAnswer::stall();
    case kFromInterface:
        if (request == kGetStatus)
            return UrbAnswer::in(upTo({ 0, 0 }, room));
        if (request == kGetInterface)
            return UrbAnswer::in(upTo({ 0 }, room));
        return UrbAnswer::stall();
    case 0x01: // to interface
        if (request == kSetInterface && value == 0)
            return UrbAnswer::out(0);
        return UrbAnswer::stall();
    case kToEndpoint:
        if (request == kClearFeature && value == 0) { // ENDPOINT_HALT
            if ((index & 0xFF) == m_endpoints.bulkIn)
                m_storage.clearHalt(true);
            else if ((index & 0xFF) == m_endpoints.bulkOut)
                m_storage.clearHalt(false);
            return UrbAnswer::out(0);
        }
        return UrbAnswer::stall();
    case kFromEndpoint:
        if (request == kGetStatus)
            return UrbAnswer::in(upTo({ 0, 0 }, room));
        return UrbAnswer::stall();
    case kClassToInterface:
        if (storageInterface && request == kMassStorageReset) {
            m_storage.reset();
            return UrbAnswer::out(0);
        }
        if (hidInterface && (request == kSetIdle || request == kSetProtocol))
            return UrbAnswer::out(0);
        if (hidInterface && request == kSetReport) {
            // output (2) or feature (3) report on EP0: the same command channel
            HidReport report {};
            std::copy_n(
                out.begin(), std::min<std::size_t>(out.size(), usb::kHidReportBytes), report.begin() + 1);
            m_hid.receive(report);
            return m_hid.gone() ? UrbAnswer::disconnect() : UrbAnswer::out(out.size());
        }
        return UrbAnswer::stall();
    case kClassFromInterface:
        if (storageInterface && request == kGetMaxLun)
            return UrbAnswer::in(upTo({ bot::kMaxLun }, room));
        if (hidInterface && request == kGetReport) {
            if (!m_hid.hasReport())
                return UrbAnswer::in(
                    std::vector<std::uint8_t>(std::min<std::uint32_t>(room, usb::kHidReportBytes), 0));
            const HidReport r = m_hid.takeReport();
            return UrbAnswer::in(upTo({ r.begin() + 1, r.end() }, room));
        }
        if (hidInterface && (request == kGetIdle || request == kGetProtocol))
            return UrbAnswer::in(upTo({ 0 }, room));
        return UrbAnswer::stall();
    default:
        return UrbAnswer::stall();
    }
}

} // namespace kxra::vdrive
