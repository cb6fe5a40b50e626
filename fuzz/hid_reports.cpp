// Input reports and identification strings from a drive: whatever arrives, the channel
// answers with its codes and never reads or writes past a buffer.

#include "platform/clock.h"
#include "platform/device_bus.h"
#include "transport/hid_discovery.h"
#include "transport/hid_transfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace kxra;

class NoClock : public platform::Clock {
public:
    std::uint64_t nowMs() override { return 0; }
    void sleepMs(std::uint64_t) override { }
    std::time_t wallTime() override { return 0; }
};

// Each read takes a length byte then that many bytes of the input as the report.
class FuzzPort : public platform::HidPort {
public:
    FuzzPort(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    int write(std::span<const std::uint8_t> report) override { return static_cast<int>(report.size()); }
    int read(std::span<std::uint8_t> report, unsigned) override
    {
        if (m_at >= m_size)
            return 0;
        const std::size_t want = m_data[m_at++] % 70;
        const std::size_t n = std::min({ want, m_size - m_at, report.size() });
        std::copy_n(m_data + m_at, n, report.begin());
        m_at += n;
        return want == 69 ? -19 : static_cast<int>(n);
    }
    int flushInput() override { return 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class FuzzBus : public platform::DeviceBus {
public:
    FuzzBus(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    std::vector<platform::UsbDeviceEntry> usbDevices() override { return {}; }
    std::vector<platform::BlockUnitEntry> blockUnits() override { return {}; }
    std::vector<platform::HidNodeEntry> hidNodes() override { return {}; }
    platform::ScsiOutcome scsiCommand(const std::string&, std::span<const std::uint8_t>,
        platform::DataDirection, std::span<std::uint8_t>, unsigned) override
    {
        return {};
    }
    int usbGetDescriptor(const std::string&, std::uint8_t, std::uint8_t, std::uint16_t,
        std::span<std::uint8_t>, unsigned) override
    {
        return -1;
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string&, int*) override
    {
        return std::make_unique<FuzzPort>(m_data, m_size);
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string&, int*) override { return nullptr; }
    std::unique_ptr<platform::DeviceEventSource> watch() override { return nullptr; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t length = (data[0] | data[1] << 8) % 1100; // beyond 1,024 too
    const auto direction = static_cast<platform::DataDirection>(data[2] % 3);
    FuzzBus bus(data + 3, size - 3);
    NoClock clock;
    transport::HidChannel channel(bus, clock);
    std::vector<std::uint8_t> buffer(length);
    const std::uint8_t cdb[12] = { 0xFF, 0x63, 0x00, 1 };
    // Any result will do: what is looked for is a read out of bounds or a hang.
    static_cast<void>(channel.HidTransfer("/dev/hidraw0", cdb, direction, buffer));
    static_cast<void>(channel.HidTransferDiscarding("/dev/hidraw0", cdb, direction, buffer));

    // The same bytes as string descriptor 4.
    transport::parseIdentificationString(std::span(data, size), static_cast<int>(size));
    return 0;
}
