// The operation log writer over arbitrary page bytes: five log pages taken from the
// input are served by a drive held in memory, and a few records are written through
// WriteOperationLog. Whatever the header says (places outside the ring, counts above
// 105, any format byte), nothing may read or write outside a page, and every record
// written must land inside pages 7..11.

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "drive/operation_log.h"
#include "transport/command_layer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kxra;

namespace {

class FixedClock : public platform::Clock {
public:
    std::uint64_t nowMs() override { return m_ms; }
    void sleepMs(std::uint64_t ms) override { m_ms += ms; }
    std::time_t wallTime() override { return 1767225600; }

private:
    std::uint64_t m_ms = 0;
};

// Answers the inquiry and the coded page read and write; every other command fails.
class PageStoreBus : public platform::DeviceBus {
public:
    std::array<std::array<std::uint8_t, 512>, 16> pages {};
    std::array<bool, 16> written {};

    std::vector<platform::UsbDeviceEntry> usbDevices() override { return {}; }
    std::vector<platform::BlockUnitEntry> blockUnits() override { return {}; }
    std::vector<platform::HidNodeEntry> hidNodes() override { return {}; }
    platform::ScsiOutcome scsiCommand(const std::string&, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned) override
    {
        platform::ScsiOutcome outcome;
        if (cdb.size() >= 6 && cdb[0] == 0x12 && direction == platform::DataDirection::In) {
            static const char mark[] = "REZE1234";
            if (data.size() >= 44)
                std::memcpy(data.data() + 36, mark, 8);
            return outcome;
        }
        if (cdb.size() >= 12 && cdb[0] == 0xFF && (cdb[1] == 0x62 || cdb[1] == 0x63) && data.size() == 512) {
            const unsigned page = cdb[3] | (cdb[4] << 8);
            if (page > 15)
                std::abort(); // the library must never ask for a page the drive does not have
            if (cdb[1] == 0x63) {
                std::memcpy(data.data(), pages[page].data(), 512);
            } else {
                std::memcpy(pages[page].data(), data.data(), 512);
                written[page] = true;
            }
            return outcome;
        }
        outcome.status = 2;
        return outcome;
    }
    int usbGetDescriptor(const std::string&, std::uint8_t, std::uint8_t, std::uint16_t,
        std::span<std::uint8_t>, unsigned) override
    {
        return -ENODEV;
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string&, int* error) override
    {
        if (error != nullptr)
            *error = -ENODEV;
        return nullptr;
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string&, int* error) override
    {
        if (error != nullptr)
            *error = -ENODEV;
        return nullptr;
    }
    std::unique_ptr<platform::DeviceEventSource> watch() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PageStoreBus bus;
    for (std::size_t page = 7; page <= 11; ++page) {
        const std::size_t at = (page - 7) * 512;
        if (at < size)
            std::memcpy(bus.pages[page].data(), data + at, std::min<std::size_t>(512, size - at));
    }
    FixedClock clock;
    transport::CommandLayer commands(bus, clock);
    app::ProgramState state;
    drive::DriveContext context { commands, clock, state };
    const auto device = app::DeviceRef::make(app::AccessPath::DriveLetter, "fuzz:1");
    drive::LogText text {};
    // Any result will do: the pages written are judged below.
    for (std::uint8_t event = 1; event <= 4; ++event)
        static_cast<void>(drive::WriteOperationLog(context, device, event, text, "FUZZ-HOST"));
    for (std::size_t page = 0; page < 16; ++page) {
        if (bus.written[page] && (page < 7 || page > 11))
            std::abort(); // the log never writes outside its pages
    }
    return 0;
}
