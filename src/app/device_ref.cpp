#include "app/device_ref.h"

#include <algorithm>

namespace kxra::app {

namespace {
template <std::size_t N>
void putText(std::array<std::uint8_t, N>& block, std::size_t offset, std::string_view text)
{
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset), block.end(), 0);
    std::size_t room = N - offset - 1; // keep the terminator
    std::size_t length = std::min(text.size(), room);
    std::copy_n(text.begin(), length, block.begin() + static_cast<std::ptrdiff_t>(offset));
}

template <std::size_t N> std::string getText(const std::array<std::uint8_t, N>& block, std::size_t offset)
{
    auto begin = block.begin() + static_cast<std::ptrdiff_t>(offset);
    auto end = std::find(begin, block.end(), 0);
    return std::string(begin, end);
}
} // namespace

void setDevPathText(DevPathBlock& block, std::string_view text)
{
    putText(block, 0, text);
}

std::string devPathText(const DevPathBlock& block)
{
    return getText(block, 0);
}

std::uint32_t UsbDriveIdentity::usbDevNode() const
{
    return static_cast<std::uint32_t>(m_bytes[4]) | static_cast<std::uint32_t>(m_bytes[5]) << 8
        | static_cast<std::uint32_t>(m_bytes[6]) << 16 | static_cast<std::uint32_t>(m_bytes[7]) << 24;
}

void UsbDriveIdentity::setUsbDevNode(std::uint32_t node)
{
    for (int i = 0; i < 4; ++i)
        m_bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(node >> (8 * i));
}

std::string UsbDriveIdentity::instanceText() const
{
    return getText(m_bytes, TextOffset);
}

void UsbDriveIdentity::setInstanceText(std::string_view text)
{
    putText(m_bytes, TextOffset, text);
}

} // namespace kxra::app
