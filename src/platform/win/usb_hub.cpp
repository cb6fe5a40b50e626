#include "platform/win/usb_hub.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <winioctl.h>

#include <usbioctl.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kxra::platform::win {

namespace {

constexpr unsigned kInfoTimeoutMs = 2000;
constexpr std::size_t kMaxPipes = 32;

} // namespace

std::optional<UsbHub> UsbHub::open(const std::wstring& hubInterfacePath, int* error)
{
    const HANDLE handle = ::CreateFileW(hubInterfacePath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error)
            *error = lastErrno();
        return std::nullopt;
    }
    return UsbHub(handle);
}

UsbHub::UsbHub(UsbHub&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

UsbHub& UsbHub::operator=(UsbHub&& other) noexcept
{
    if (this != &other) {
        if (m_handle != nullptr)
            ::CloseHandle(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

UsbHub::~UsbHub()
{
    if (m_handle != nullptr)
        ::CloseHandle(m_handle);
}

long long UsbHub::request(DWORD code, void* buffer, DWORD size, unsigned timeoutMs)
{
    const UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done.valid())
        return -ENOMEM;
    OVERLAPPED overlapped {};
    overlapped.hEvent = done.get();
    DWORD returned = 0;
    if (!::DeviceIoControl(m_handle, code, buffer, size, buffer, size, &returned, &overlapped)) {
        if (::GetLastError() != ERROR_IO_PENDING)
            return -lastErrno();
        if (::WaitForSingleObject(done.get(), timeoutMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(m_handle, &overlapped);
            ::GetOverlappedResult(m_handle, &overlapped, &returned, TRUE);
            return -ETIMEDOUT;
        }
        if (!::GetOverlappedResult(m_handle, &overlapped, &returned, FALSE))
            return -lastErrno();
    }
    return returned;
}

std::optional<HubConnection> UsbHub::connection(unsigned port)
{
    std::vector<unsigned char> buffer(
        sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + kMaxPipes * sizeof(USB_PIPE_INFO));
    auto* info = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(buffer.data());
    info->ConnectionIndex = port;
    const long long got = request(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, buffer.data(),
        static_cast<DWORD>(buffer.size()), kInfoTimeoutMs);
    if (got < static_cast<long long>(sizeof(USB_NODE_CONNECTION_INFORMATION_EX)))
        return std::nullopt;
    HubConnection connection;
    connection.manufacturerIndex = info->DeviceDescriptor.iManufacturer;
    connection.productIndex = info->DeviceDescriptor.iProduct;
    connection.serialIndex = info->DeviceDescriptor.iSerialNumber;
    const std::size_t pipes = std::min<std::size_t>(info->NumberOfOpenPipes, kMaxPipes);
    connection.openPipes = static_cast<int>(pipes);
    if (pipes >= 2)
        connection.secondPipeMaxPacket = info->PipeList[1].EndpointDescriptor.wMaxPacketSize & 0x7FF;
    return connection;
}

int UsbHub::getDescriptor(unsigned port, std::uint8_t type, std::uint8_t index, std::uint16_t language,
    std::span<std::uint8_t> out, unsigned timeoutMs)
{
    const std::size_t wanted = std::min<std::size_t>(out.size(), 0xFFFF);
    std::vector<unsigned char> buffer(sizeof(USB_DESCRIPTOR_REQUEST) + wanted);
    auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer.data());
    request->ConnectionIndex = port;
    request->SetupPacket.bmRequest = 0x80; // device to host, standard, device
    request->SetupPacket.bRequest = 6; // GET_DESCRIPTOR
    request->SetupPacket.wValue = static_cast<USHORT>(type << 8 | index);
    request->SetupPacket.wIndex = language;
    request->SetupPacket.wLength = static_cast<USHORT>(wanted);
    const long long got = this->request(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer.data(),
        static_cast<DWORD>(buffer.size()), timeoutMs);
    if (got < 0)
        return static_cast<int>(got);
    const std::size_t data = static_cast<std::size_t>(got) > sizeof(USB_DESCRIPTOR_REQUEST)
        ? std::min(static_cast<std::size_t>(got) - sizeof(USB_DESCRIPTOR_REQUEST), wanted)
        : 0;
    std::memcpy(out.data(), buffer.data() + sizeof(USB_DESCRIPTOR_REQUEST), data);
    return static_cast<int>(data);
}

bool UsbHub::configurationNamesString(unsigned port)
{
    std::uint8_t configuration[512] = {};
    const int got = getDescriptor(port, 2, 0, 0, configuration, kInfoTimeoutMs);
    if (got < 9)
        return false;
    // Walk the descriptors: the configuration's iConfiguration, each interface's iInterface.
    for (int at = 0; at + 2 <= got;) {
        const int length = configuration[at];
        const int type = configuration[at + 1];
        if (length < 2 || at + length > got)
            break;
        if (type == 2 && length >= 7 && configuration[at + 6] != 0)
            return true;
        if (type == 4 && length >= 9 && configuration[at + 8] != 0)
            return true;
        at += length;
    }
    return false;
}

std::string usbDeviceNode(const std::wstring& hubInterfacePath, unsigned port)
{
    return narrow(hubInterfacePath) + "|" + std::to_string(port);
}

bool parseUsbDeviceNode(const std::string& node, std::wstring& hubInterfacePath, unsigned& port)
{
    const std::size_t bar = node.rfind('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 >= node.size())
        return false;
    unsigned value = 0;
    for (std::size_t i = bar + 1; i < node.size(); ++i) {
        if (node[i] < '0' || node[i] > '9' || value > 1000)
            return false;
        value = value * 10 + static_cast<unsigned>(node[i] - '0');
    }
    if (value == 0)
        return false;
    hubInterfacePath = widen(node.substr(0, bar));
    port = value;
    return true;
}

} // namespace kxra::platform::win
