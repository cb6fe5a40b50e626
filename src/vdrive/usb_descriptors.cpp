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

} // namespace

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
        d.insert(d.end(), { 0, 0, 0, 64 });
        push16(d, state.vendorId);
        push16(d, state.presentPid());
        push16(d, 0x0100); // device release
        d.insert(d.end(), { 1, 2, 3, 1 }); // string indexes, one configuration
        return d;
    }
    if (type == 2 && index == 0) {
        std::vector<std::uint8_t> d;
        if (!state.hidMode) {
            // configuration, mass-storage interface (bulk-only), two bulk pipes of 512
            d = { 9, 2, 32, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0, 7, 5, 0x81, 2, 0x00,
                0x02, 0, 7, 5, 0x02, 2, 0x00, 0x02, 0 };
        } else {
            // configuration, HID interface, HID descriptor, two interrupt pipes of 64
            d = { 9, 2, 41, 0, 1, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0x03, 0, 0, 0, 9, 0x21, 0x11, 0x01, 0, 1,
                0x22, 34, 0, 7, 5, 0x81, 3, 64, 0, 1, 7, 5, 0x02, 3, 64, 0, 1 };
        }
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
