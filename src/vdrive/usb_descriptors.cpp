#include "vdrive/usb_descriptors.h"

#include <cstdio>

namespace kxra::vdrive {

namespace {

std::vector<std::uint8_t> stringDescriptor(const std::string& text)
{
    std::vector<std::uint8_t> d { static_cast<std::uint8_t>(2 + 2 * text.size()), 3 };
    for (char ch : text) {
        d.push_back(static_cast<std::uint8_t>(ch));
        d.push_back(0);
    }
    return d;
}

void push16(std::vector<std::uint8_t>& d, std::uint16_t v)
{
    d.push_back(static_cast<std::uint8_t>(v));
    d.push_back(static_cast<std::uint8_t>(v >> 8));
}

void storageInterface(std::vector<std::uint8_t>& d, std::uint8_t number, const UsbEndpoints& e)
{
    // interface: 2 endpoints, mass storage, SCSI transparent, Bulk-Only; two bulk pipes of 512
    d.insert(d.end(), { 9, 4, number, 0, 2, usb::kStorageInterfaceClass, 0x06, 0x50, 0 });
    d.insert(d.end(), { 7, 5, e.bulkIn, 2, 0x00, 0x02, 0 });
    d.insert(d.end(), { 7, 5, e.bulkOut, 2, 0x00, 0x02, 0 });
}

} // namespace

UsbEndpoints usbEndpoints(const DriveState& state)
{
    UsbEndpoints e;
    if (state.hidMode) {
        e.hidInterface = 0;
        e.interruptIn = 0x81;
        e.interruptOut = 0x02;
        e.storageInterface = 1;
        e.bulkIn = 0x83;
        e.bulkOut = 0x04;
    }
    return e;
}

std::vector<std::uint8_t> hidReportDescriptor()
{
    return {
        0x06, 0x00, 0xFF, // usage page: vendor defined
        0x09, 0x01, // usage 1
        0xA1, 0x01, // collection: application
        0x15, 0x00, // logical minimum 0
        0x26, 0xFF, 0x00, // logical maximum 255
        0x75, 0x08, // report size: 8 bits
        0x95, static_cast<std::uint8_t>(usb::kHidReportBytes), // report count
        0x09, 0x01, 0x81, 0x02, // input: data, variable, absolute
        0x95, static_cast<std::uint8_t>(usb::kHidReportBytes), //
        0x09, 0x01, 0x91, 0x02, // output
        0x95, static_cast<std::uint8_t>(usb::kHidReportBytes), //
        0x09, 0x01, 0xB1, 0x02, // feature
        0xC0, // end collection
    };
}

std::vector<std::uint8_t> hidClassDescriptor()
{
    // HID 1.11, no country, one report descriptor
    return { 9, usb::kHidDescriptorType, 0x11, 0x01, 0, 1, usb::kHidReportType,
        static_cast<std::uint8_t>(hidReportDescriptor().size()), 0 };
}

std::string identificationString(const DriveState& state)
{
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04X%04X", state.vendorId, state.storagePid);
    std::string serial = state.serial;
    serial.resize(16, '0');
    return "U3KX-" + serial + ids;
}

std::vector<std::uint8_t> usbDescriptor(const DriveState& state, std::uint8_t type, std::uint8_t index)
{
    if (type == 1 && index == 0) {
        std::vector<std::uint8_t> d { 18, 1 };
        push16(d, 0x0200); // USB 2.0
        d.insert(d.end(), { 0, 0, 0, 64 }); // class in the interfaces; EP0 of 64
        push16(d, state.vendorId);
        push16(d, state.presentPid());
        push16(d, 0x0100); // device release
        d.insert(d.end(), { 1, 2, 3, 1 }); // string indexes, one configuration
        return d;
    }
    if (type == 2 && index == 0) {
        const UsbEndpoints e = usbEndpoints(state);
        const std::uint8_t interfaces = e.hidInterface >= 0 ? 2 : 1;
        // configuration 1, bus-powered, 100 mA; its total length is set below
        std::vector<std::uint8_t> d { 9, 2, 0, 0, interfaces, 1, 0, 0x80, 50 };
        if (e.hidInterface >= 0) {
            d.insert(d.end(), { 9, 4, static_cast<std::uint8_t>(e.hidInterface), 0, 2, 0x03, 0, 0, 0 });
            const auto hid = hidClassDescriptor();
            d.insert(d.end(), hid.begin(), hid.end());
            d.insert(d.end(), { 7, 5, e.interruptIn, 3, 64, 0, 1 });
            d.insert(d.end(), { 7, 5, e.interruptOut, 3, 64, 0, 1 });
        }
        storageInterface(d, e.storageInterface, e);
        d[2] = static_cast<std::uint8_t>(d.size());
        d[3] = static_cast<std::uint8_t>(d.size() >> 8);
        return d;
    }
    if (type == 3) {
        switch (index) {
        case 0:
            return { 4, 3, 0x09, 0x04 };
        case 1:
            return stringDescriptor("Kestrel");
        case 2:
            return stringDescriptor(state.model);
        case 3:
            return stringDescriptor(state.serial);
        case 4:
            return stringDescriptor(identificationString(state));
        case 5:
            return stringDescriptor("KXRA-5");
        case 6:
            return stringDescriptor("KXRA-6");
        default:
            return {};
        }
    }
    return {};
}

} // namespace kxra::vdrive
