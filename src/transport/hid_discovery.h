#pragma once

// Finding the drive's HID personality: the USB walk, the switch into HID mode with
// string-descriptor requests, and the hidraw node of exactly that drive.

#include "platform/clock.h"
#include "platform/device_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kxra::transport {

inline constexpr std::size_t MaxHidDrives = 16;
inline constexpr std::size_t MaxModels = 10;
inline constexpr std::size_t HidSerialSize = 16;
using HidSerial = std::array<std::uint8_t, HidSerialSize>;

// The 81-byte product table: count in 0 (1..10); model j: HID product and vendor id at
// 1 + 4j, 3 + 4j; storage product and vendor id at 41 + 4j, 43 + 4j (low byte first).
struct ProductTable {
    static constexpr std::size_t Size = 81;
    std::array<std::uint8_t, Size> bytes {};

    std::uint8_t count() const { return bytes[0]; }
    // Appends a model; false when the table is full.
    [[nodiscard]] bool add(
        std::uint16_t vendorId, std::uint16_t storageProductId, std::uint16_t hidProductId);
    std::uint16_t hidProductId(std::size_t j) const;
    std::uint16_t hidVendorId(std::size_t j) const;
    std::uint16_t storageProductId(std::size_t j) const;
    std::uint16_t storageVendorId(std::size_t j) const;
};

// The 17,073-byte HidDeviceList (16 drives, c = 0..15).
struct HidDeviceList {
    static constexpr std::size_t Size = 17073;
    std::array<std::uint8_t, Size> bytes {};

    std::uint8_t count() const { return bytes[0]; }
    void setCount(std::uint8_t n) { bytes[0] = n; }
    std::uint16_t productId(std::size_t c) const; // present identity, 1 + 4c
    std::uint16_t vendorId(std::size_t c) const; // 3 + 4c
    std::uint16_t storageProductId(std::size_t c) const; // 65 + 4c
    std::uint16_t storageVendorId(std::size_t c) const; // 67 + 4c
    void setPresent(std::size_t c, std::uint16_t vid, std::uint16_t pid);
    void setStorage(std::size_t c, std::uint16_t vid, std::uint16_t pid);
    std::string hidPath(std::size_t c) const; // 129 + 1024c, zero-terminated
    void setHidPath(std::size_t c, const std::string& path);
    HidSerial serial(std::size_t c) const; // 16513 + 33c
    void setSerial(std::size_t c, const HidSerial& serial);
    bool alreadyHid(std::size_t c) const { return bytes[17041 + c] != 0; }
    void setAlreadyHid(std::size_t c, bool v) { bytes[17041 + c] = v ? 1 : 0; }
    bool fullSpeed(std::size_t c) const { return bytes[17057 + c] != 0; }
    void setFullSpeed(std::size_t c, bool v) { bytes[17057 + c] = v ? 1 : 0; }
};

// String descriptor 4: "U3" in characters 0..1, serial in characters 5..20 (low bytes),
// storage vendor id in 21..24 and product id in 25..28 as hexadecimal digits.
struct U3Identity {
    HidSerial serial {};
    std::uint16_t storageVendorId = 0;
    std::uint16_t storageProductId = 0;
};
// Checks the descriptor form (type 3, even length, exactly `received` bytes long).
bool validStringDescriptor(std::span<const std::uint8_t> descriptor, int received);
// Nothing when the descriptor is invalid, does not start with "U3" or is too short or
// its id digits are not hexadecimal.
std::optional<U3Identity> parseIdentificationString(std::span<const std::uint8_t> descriptor, int received);

// The low bytes of the first 16 characters of a serial text (UTF-8 from the system),
// zero-padded: how the drive's serial is compared.
HidSerial serialLowBytes(const std::string& text);

class HidDiscovery {
public:
    HidDiscovery(platform::DeviceBus& bus, platform::Clock& clock)
        : m_bus(bus)
        , m_clock(clock)
    {
    }

    // 0 (list count 0: no drive, 1: one drive); 1 bad argument (model count 0 or above 10);
    // 2 first pass failed; 3 second pass failed; 15 more than one drive. Sets driveFound
    // when one drive is found.
    [[nodiscard]] int FindHIDDevice(HidDeviceList& list, const ProductTable& products, bool& driveFound);
    // 0; 1 the USB walk failed; 2 FindU3DeviceHIDPath failed; 3 it returned an empty path.
    [[nodiscard]] int GetHidDevices(HidDeviceList& list, bool switchToHid);
    // The walk over the USB devices; 0 (the device list of the system cannot fail here).
    [[nodiscard]] int FindHidU3DevicePidVid(HidDeviceList& list, bool switchToHid);
    // String descriptors 5, 5, 6, 6, 5, 5; then 1,000 ms. 1 accepted, 0 failed.
    [[nodiscard]] int SetToHIDMode(const platform::UsbDeviceEntry& device);
    // The device descriptor of whatever device sits on that port now; nothing while the
    // port is empty or the device does not answer.
    std::optional<std::array<std::uint8_t, 18>> GetDeviceDesc(const std::string& portPath);
    // 0 and the hidraw node; 1 bad argument; 3 not found within 20 attempts 1,000 ms apart.
    [[nodiscard]] int FindU3DeviceHIDPath(
        std::uint16_t productId, std::uint16_t vendorId, const HidSerial& serial, std::string& path);
    // 0 with the ids of the node; 1 bad argument; 2 the node is not present.
    [[nodiscard]] int GetHidVidPid(
        const std::string& path, std::uint16_t& vendorId, std::uint16_t& productId);

    // The acceptance table built by FindHIDDevice: (vendor, storage product) then
    // (vendor, HID product) for each model.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& acceptance() const { return m_accept; }
    void setAcceptance(const ProductTable& products);

private:
    bool accepted(std::uint16_t vid, std::uint16_t pid) const;
    platform::DeviceBus& m_bus;
    platform::Clock& m_clock;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> m_accept;
};

} // namespace kxra::transport
