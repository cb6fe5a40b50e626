#pragma once

// What a USB hub tells about the device on one of its ports, and standard requests sent
// to that device through the hub (the way to read a device's string descriptors while
// its storage driver keeps the device): IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX and
// IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION on the hub's interface.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kxra::platform::win {

struct HubConnection {
    std::uint8_t manufacturerIndex = 0, productIndex = 0, serialIndex = 0;
    int openPipes = 0;
    int secondPipeMaxPacket = 0; // wMaxPacketSize of the second pipe, 0 without one
};

// An open hub; nothing when its interface cannot be opened.
class UsbHub {
public:
    static std::optional<UsbHub> open(const std::wstring& hubInterfacePath, int* error = nullptr);
    UsbHub(UsbHub&& other) noexcept;
    UsbHub& operator=(UsbHub&& other) noexcept;
    UsbHub(const UsbHub&) = delete;
    UsbHub& operator=(const UsbHub&) = delete;
    ~UsbHub();

    std::optional<HubConnection> connection(unsigned port);
    // A GET_DESCRIPTOR to the device on the port: the bytes received, or -errno
    // (-ETIMEDOUT when it did not answer in time).
    [[nodiscard]] int getDescriptor(unsigned port, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs);
    // True when the device's configuration or one of its interfaces names a string.
    bool configurationNamesString(unsigned port);

private:
    explicit UsbHub(HANDLE handle)
        : m_handle(handle)
    {
    }
    // One request on the hub, waiting at most timeoutMs: bytes returned, or -errno.
    long long request(DWORD code, void* buffer, DWORD size, unsigned timeoutMs);
    HANDLE m_handle = nullptr;
};

// A device's address on the bus as the bus keeps it: its hub's interface and its port,
// "<hub interface path>|<port>".
std::string usbDeviceNode(const std::wstring& hubInterfacePath, unsigned port);
bool parseUsbDeviceNode(const std::string& node, std::wstring& hubInterfacePath, unsigned& port);

} // namespace kxra::platform::win
