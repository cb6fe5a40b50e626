#include "transport/hid_discovery.h"

#include "platform/hex_digit.h"
#include "transport/byte_order.h"

#include <algorithm>

namespace kxra::transport {

namespace {
constexpr unsigned UsbTimeoutMs = 5000;
constexpr std::size_t PathOffset = 129;
constexpr std::size_t PathSize = 1024;
constexpr std::size_t SerialOffset = 16513;
constexpr std::size_t SerialStride = 33;
constexpr int HidListMembers = 20;
constexpr int Attempts = 20;

// One UTF-16 code unit of a device string as a hex digit: only ASCII ones count.
int hexDigit(std::uint8_t lo, std::uint8_t hi)
{
    return hi != 0 ? -1 : platform::hexDigitValue(static_cast<char>(lo));
}
} // namespace

// ---------------------------------------------------------------- layouts

bool ProductTable::add(std::uint16_t vendorId, std::uint16_t storageProductId, std::uint16_t hidProductId)
{
    const std::size_t j = bytes[0];
    if (j >= MaxModels)
        return false;
    writeLe16(bytes, 1 + 4 * j, hidProductId);
    writeLe16(bytes, 3 + 4 * j, vendorId);
    writeLe16(bytes, 41 + 4 * j, storageProductId);
    writeLe16(bytes, 43 + 4 * j, vendorId);
    bytes[0] = static_cast<std::uint8_t>(j + 1);
    return true;
}
std::uint16_t ProductTable::hidProductId(std::size_t j) const
{
    return readLe16(bytes, 1 + 4 * j);
}
std::uint16_t ProductTable::hidVendorId(std::size_t j) const
{
    return readLe16(bytes, 3 + 4 * j);
}
std::uint16_t ProductTable::storageProductId(std::size_t j) const
{
    return readLe16(bytes, 41 + 4 * j);
}
std::uint16_t ProductTable::storageVendorId(std::size_t j) const
{
    return readLe16(bytes, 43 + 4 * j);
}

std::uint16_t HidDeviceList::productId(std::size_t c) const
{
    return readLe16(bytes, 1 + 4 * c);
}
std::uint16_t HidDeviceList::vendorId(std::size_t c) const
{
    return readLe16(bytes, 3 + 4 * c);
}
std::uint16_t HidDeviceList::storageProductId(std::size_t c) const
{
    return readLe16(bytes, 65 + 4 * c);
}
std::uint16_t HidDeviceList::storageVendorId(std::size_t c) const
{
    return readLe16(bytes, 67 + 4 * c);
}
void HidDeviceList::setPresent(std::size_t c, std::uint16_t vid, std::uint16_t pid)
{
    writeLe16(bytes, 1 + 4 * c, pid);
    writeLe16(bytes, 3 + 4 * c, vid);
}
void HidDeviceList::setStorage(std::size_t c, std::uint16_t vid, std::uint16_t pid)
{
    writeLe16(bytes, 65 + 4 * c, pid);
    writeLe16(bytes, 67 + 4 * c, vid);
}
std::string HidDeviceList::hidPath(std::size_t c) const
{
    std::string text;
    for (std::size_t i = 0; i < PathSize; ++i) {
        const std::uint8_t b = bytes[PathOffset + PathSize * c + i];
        if (b == 0)
            break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}
void HidDeviceList::setHidPath(std::size_t c, const std::string& path)
{
    const std::size_t at = PathOffset + PathSize * c;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), PathSize, std::uint8_t { 0 });
    const std::size_t n = std::min(path.size(), PathSize - 1);
    for (std::size_t i = 0; i < n; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(path[i]);
}
HidSerial HidDeviceList::serial(std::size_t c) const
{
    HidSerial s {};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(SerialOffset + SerialStride * c), HidSerialSize,
        s.begin());
    return s;
}
void HidDeviceList::setSerial(std::size_t c, const HidSerial& serial)
{
    std::copy(serial.begin(), serial.end(),
        bytes.begin() + static_cast<std::ptrdiff_t>(SerialOffset + SerialStride * c));
}

bool validStringDescriptor(std::span<const std::uint8_t> d, int received)
{
    if (received < 2 || static_cast<std::size_t>(received) > d.size())
        return false;
    return d[1] == 3 && d[0] % 2 == 0 && d[0] == received;
}

std::optional<U3Identity> parseIdentificationString(std::span<const std::uint8_t> d, int received)
{
    if (!validStringDescriptor(d, received))
        return std::nullopt;
    const std::size_t chars = (static_cast<std::size_t>(d[0]) - 2) / 2;
    auto lo = [&](std::size_t k) { return d[2 + 2 * k]; };
    auto hi = [&](std::size_t k) { return d[3 + 2 * k]; };
    if (chars < 2 || lo(0) != 'U' || hi(0) != 0 || lo(1) != '3' || hi(1) != 0)
        return std::nullopt;
    if (chars < 29)
        return std::nullopt;
    U3Identity id;
    for (std::size_t i = 0; i < HidSerialSize; ++i)
        id.serial[i] = lo(5 + i);
    auto hex4 = [&](std::size_t from, std::uint16_t& out) {
        unsigned v = 0;
        for (std::size_t k = from; k < from + 4; ++k) {
            const int digit = hexDigit(lo(k), hi(k));
            if (digit < 0)
                return false;
            v = v << 4 | static_cast<unsigned>(digit);
        }
        out = static_cast<std::uint16_t>(v);
        return true;
    };
    if (!hex4(21, id.storageVendorId) || !hex4(25, id.storageProductId))
        return std::nullopt;
    return id;
}

HidSerial serialLowBytes(const std::string& text)
{
    // Decode UTF-8 into code points and keep each one's low byte, as a wide-character
    // serial compared by its low bytes would.
    HidSerial s {};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size() && out < HidSerialSize;) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::uint32_t cp = b;
        std::size_t len = 1;
        if (b >= 0xC0 && b < 0xE0)
            len = 2, cp = b & 0x1F;
        else if (b >= 0xE0 && b < 0xF0)
            len = 3, cp = b & 0x0F;
        else if (b >= 0xF0)
            len = 4, cp = b & 0x07;
        if (len > 1) {
            if (i + len > text.size())
                break;
            for (std::size_t k = 1; k < len; ++k)
                cp = cp << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        }
        s[out++] = static_cast<std::uint8_t>(cp);
        i += len;
    }
    return s;
}

// ---------------------------------------------------------------- the walk

void HidDiscovery::setAcceptance(const ProductTable& products)
{
    m_accept.clear();
    for (std::size_t j = 0; j < products.count() && j < MaxModels; ++j) {
        m_accept.emplace_back(products.storageVendorId(j), products.storageProductId(j));
        m_accept.emplace_back(products.hidVendorId(j), products.hidProductId(j));
    }
}

bool HidDiscovery::accepted(std::uint16_t vid, std::uint16_t pid) const
{
    return std::find(m_accept.begin(), m_accept.end(), std::make_pair(vid, pid)) != m_accept.end();
}

int HidDiscovery::SetToHIDMode(const platform::UsbDeviceEntry& device)
{
    static constexpr std::array<std::uint8_t, 6> sequence { 5, 5, 6, 6, 5, 5 };
    for (std::uint8_t index : sequence) {
        std::array<std::uint8_t, 255> buf {};
        const int n = m_bus.usbGetDescriptor(device.devNode, 3, index, 0, buf, UsbTimeoutMs);
        if (!validStringDescriptor(buf, n))
            return 0;
    }
    m_clock.sleepMs(1000);
    return 1;
}

std::optional<std::array<std::uint8_t, 18>> HidDiscovery::GetDeviceDesc(const std::string& portPath)
{
    for (const platform::UsbDeviceEntry& device : m_bus.usbDevices()) {
        if (device.portPath != portPath)
            continue;
        std::array<std::uint8_t, 18> desc {};
        const int n = m_bus.usbGetDescriptor(device.devNode, 1, 0, 0, desc, UsbTimeoutMs);
        if (n == 18 && desc[0] >= 18 && desc[1] == 1)
            return desc;
        return std::nullopt;
    }
    return std::nullopt;
}

int HidDiscovery::FindHidU3DevicePidVid(HidDeviceList& list, bool switchToHid)
{
    std::size_t count = list.count();
    for (const platform::UsbDeviceEntry& device : m_bus.usbDevices()) {
        if (count >= MaxHidDrives)
            break;
        const bool hasStrings = device.manufacturerIndex != 0 || device.productIndex != 0
            || device.serialIndex != 0 || device.hasStringIndexInConfiguration;
        if (!hasStrings || device.endpointCount < 2)
            continue;
        const bool fullSpeed = device.secondPipeMaxPacket == 64;
        if (!accepted(device.vendorId, device.productId))
            continue;
        std::array<std::uint8_t, 255> string4 {};
        const int n = m_bus.usbGetDescriptor(device.devNode, 3, 4, 0, string4, UsbTimeoutMs);
        const std::optional<U3Identity> id = parseIdentificationString(string4, n);
        if (!id)
            continue;
        const std::size_t c = count;
        if (!switchToHid) {
            list.setStorage(c, device.vendorId, device.productId);
            list.setSerial(c, id->serial);
            list.setFullSpeed(c, fullSpeed);
            ++count;
            continue;
        }
        if (device.productId != id->storageProductId) {
            // already in HID mode
            list.setPresent(c, device.vendorId, device.productId);
            list.setStorage(c, id->storageVendorId, id->storageProductId);
            list.setSerial(c, id->serial);
            list.setAlreadyHid(c, true);
            list.setFullSpeed(c, fullSpeed);
            ++count;
            continue;
        }
        if (SetToHIDMode(device) != 1)
            continue;
        m_clock.sleepMs(4000);
        std::uint16_t presentVid = 0, presentPid = 0;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            if (auto desc = GetDeviceDesc(device.portPath)) {
                presentVid = readLe16(*desc, 8);
                presentPid = readLe16(*desc, 10);
                break;
            }
            m_clock.sleepMs(1000);
        }
        list.setPresent(c, presentVid, presentPid);
        list.setStorage(c, device.vendorId, device.productId);
        list.setSerial(c, id->serial);
        if (presentVid != id->storageVendorId) {
            list.setPresent(c, 0, 0); // "Change HID not ready": left out of the list
            list.setStorage(c, 0, 0);
            list.setSerial(c, HidSerial {});
            continue;
        }
        list.setFullSpeed(c, fullSpeed);
        ++count;
    }
    list.setCount(static_cast<std::uint8_t>(count));
    return 0;
}

int HidDiscovery::FindU3DeviceHIDPath(
    std::uint16_t productId, std::uint16_t vendorId, const HidSerial& serial, std::string& path)
{
    path.clear();
    if (productId == 0 && vendorId == 0)
        return 1;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0)
            m_clock.sleepMs(1000);
        int member = 0;
        for (const platform::HidNodeEntry& node : m_bus.hidNodes()) {
            if (member++ >= HidListMembers)
                break;
            if (node.vendorId != vendorId || node.productId != productId)
                continue;
            if (serialLowBytes(node.serial) == serial) {
                path = node.devNode;
                return 0;
            }
        }
    }
    return 3;
}

int HidDiscovery::GetHidVidPid(const std::string& path, std::uint16_t& vendorId, std::uint16_t& productId)
{
    if (path.empty())
        return 1;
    for (const platform::HidNodeEntry& node : m_bus.hidNodes()) {
        if (node.devNode == path) {
            vendorId = node.vendorId;
            productId = node.productId;
            return 0;
        }
    }
    return 2;
}

int HidDiscovery::GetHidDevices(HidDeviceList& list, bool switchToHid)
{
    list.bytes.fill(0);
    if (FindHidU3DevicePidVid(list, switchToHid) != 0)
        return 1;
    if (!switchToHid)
        return 0;
    for (std::size_t c = 0; c < list.count(); ++c) {
        std::string path;
        if (FindU3DeviceHIDPath(list.productId(c), list.vendorId(c), list.serial(c), path) != 0)
            return 2;
        if (path.empty())
            return 3;
        list.setHidPath(c, path);
    }
    return 0;
}

int HidDiscovery::FindHIDDevice(HidDeviceList& list, const ProductTable& products, bool& driveFound)
{
    if (products.count() == 0 || products.count() > MaxModels)
        return 1;
    list.bytes.fill(0);
    setAcceptance(products);

    HidDeviceList pass;
    if (GetHidDevices(pass, false) != 0)
        return 2;
    if (pass.count() == 0)
        return 0;
    if (pass.count() > 1)
        return 15;

    pass.bytes.fill(0);
    if (GetHidDevices(pass, true) != 0)
        return 3;
    if (pass.count() == 0)
        return 0;
    if (pass.count() > 1)
        return 15;
    list = pass;
    driveFound = true;
    return 0;
}

} // namespace kxra::transport
