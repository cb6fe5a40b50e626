#pragma once

// The vendor command set: one entry point carrying a command block, a data phase and a
// time-out over any route, and one operation per command with its exact wire layout.
// Every operation checks its own arguments (1), clears its receive buffer, builds the
// block, and answers 31 for a route outside 0..3. Nothing is thrown.

#include "platform/clock.h"
#include "platform/device_bus.h"
#include "transport/access_path.h"
#include "transport/hid_transfer.h"
#include "transport/reply_blocks.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kxra::transport {

class CommandTrace;

inline constexpr unsigned DefaultTimeoutS = 10;
inline constexpr unsigned OpenAreaTimeoutS = 40;
inline constexpr std::size_t PageSize = 512;
inline constexpr std::size_t MaxAccessCode = 6;

// A unit opened for exclusive use (formatting): sector commands go over this handle.
class Volume {
public:
    Volume() = default;
    explicit Volume(std::string node)
        : m_node(std::move(node))
    {
    }
    bool valid() const { return m_unit != nullptr; }
    const std::string& node() const { return m_node; }

private:
    friend class CommandLayer;
    std::string m_node;
    std::unique_ptr<platform::DeviceBus::ExclusiveUnit> m_unit;
};

class CommandLayer {
public:
    // trace may be null (no trace); CommandTrace::fromEnvironment() gives the KXRA_TRACE one.
    CommandLayer(platform::DeviceBus& bus, platform::Clock& clock, CommandTrace* trace = nullptr);

    platform::DeviceBus& bus() { return m_bus; }
    const platform::DeviceBus& bus() const { return m_bus; }
    platform::Clock& clock() { return m_clock; }
    const platform::Clock& clock() const { return m_clock; }
    const CommandTrace* trace() const { return m_trace; }
    HidChannel& hid() { return m_hid; }

    // The command block (1..16 bytes), direction and data phase (data.size() bytes) over
    // the route of `ref`. 1 for an empty block, an unknown route, a path that is empty;
    // otherwise the route's result unchanged. A TEST UNIT READY block (bytes 0 and 1 zero)
    // copies up to 18 sense bytes into `sense`.
    [[nodiscard]] int SendVendorCommand(const DeviceRef& ref, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutS = DefaultTimeoutS,
        std::span<std::uint8_t> sense = {});

    [[nodiscard]] int CmdInquiry(const DeviceRef& ref, InquiryData& out);
    [[nodiscard]] int CmdTestUnitReady(const DeviceRef& ref, std::span<std::uint8_t> sense18);
    // refuseHid: the form used by GetDriveVidPid and the formatting's final check, which
    // answers 2 on the HID route instead of sending the HID block.
    [[nodiscard]] int CmdReadInfoBlock(const DeviceRef& ref, InfoBlock& out, bool refuseHid = false);
    [[nodiscard]] int CmdReadBlock(
        const DeviceRef& ref, unsigned blockIndex, std::uint32_t length, std::span<std::uint8_t> out);
    [[nodiscard]] int CmdLunRefresh(const DeviceRef& ref, std::uint8_t lun);
    [[nodiscard]] int CmdReadVersionBlock(const DeviceRef& ref, std::span<std::uint8_t> out);
    [[nodiscard]] int CmdReadVersionBlock(const DeviceRef& ref, VersionBlock& out)
    {
        return CmdReadVersionBlock(ref, out.bytes);
    }
    [[nodiscard]] int CmdReadAreaTable(const DeviceRef& ref, AreaTable& out);
    [[nodiscard]] int CmdReadAreaTableDiscarding(const DeviceRef& ref, AreaTable& out);
    [[nodiscard]] int CmdSetAreaAttributes(
        const DeviceRef& ref, std::uint8_t areaIndex, std::uint8_t kind, std::uint16_t attributes);
    [[nodiscard]] int CmdWritePageRaw(
        const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> page512);
    [[nodiscard]] int CmdReadPageRaw(
        const DeviceRef& ref, unsigned page, std::uint32_t argument, std::span<std::uint8_t> out);
    [[nodiscard]] int CmdWritePage(const DeviceRef& ref, unsigned page, std::string_view accessCode,
        std::span<const std::uint8_t> page512);
    [[nodiscard]] int CmdReadPage(
        const DeviceRef& ref, unsigned page, std::string_view accessCode, std::span<std::uint8_t> out);
    [[nodiscard]] int CmdPageInitStart(const DeviceRef& ref, unsigned page, std::string_view accessCode);
    [[nodiscard]] int CmdPageInitFinish(const DeviceRef& ref, unsigned page, std::string_view accessCode);
    [[nodiscard]] int CmdPageReset(const DeviceRef& ref, unsigned page);
    [[nodiscard]] int CmdPageCodeConfirm(
        const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> block16);
    [[nodiscard]] int CmdPageCodeSet(
        const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> block16);
    [[nodiscard]] int CmdGetAreaStatus(const DeviceRef& ref, std::uint8_t areaIndex, AreaStatus& out);
    [[nodiscard]] int CmdOpenArea(
        const DeviceRef& ref, std::uint8_t areaIndex, std::span<const std::uint8_t> payload20);
    [[nodiscard]] int NTU_Open(
        const DeviceRef& ref, std::uint8_t bMdIndex, std::span<const std::uint8_t> password16);
    [[nodiscard]] int CmdCloseArea(const DeviceRef& ref, std::uint8_t areaIndex);
    [[nodiscard]] int CmdChangeAreaPassword(
        const DeviceRef& ref, std::uint8_t areaIndex, std::span<const std::uint8_t> payload32);

    // 0 with the USB ids of InfoBlock 8..11; 31 for the HID route or an unknown route;
    // 2 when the block cannot be read.
    [[nodiscard]] int GetDriveVidPid(const DeviceRef& ref, std::uint16_t& vid, std::uint16_t& pid);

    // Volume helpers for formatting. A unit's volume is its whole-disk node, opened
    // exclusively (O_EXCL: refused while mounted or opened exclusively elsewhere).
    // OpenVolume: one exclusive open; the volume is invalid (and *error set to
    // platformError(errno)) when it fails.
    Volume OpenVolume(const std::string& unitNode, int* error = nullptr);
    int CloseVolume(Volume& volume);
    // Up to 5 exclusive opens 400 ms apart when the volume is not held yet; 0 or
    // platformError(the last errno).
    [[nodiscard]] int LockVolume(Volume& volume);
    // 0 when neither the unit nor a partition of it is mounted, else platformError(EBUSY) (unmounting is
    // the desktop's job, through UDisks2).
    [[nodiscard]] int DismountVolume(Volume& volume);
    // Releases the exclusive hold; 0.
    int UnlockVolume(Volume& volume);
    // READ(10) / WRITE(10) on the held volume: LBA and count big-endian, data count x 512.
    // 1 for count above 65,535, a buffer shorter than count x 512 or a volume not held.
    [[nodiscard]] int CmdReadWrite10(Volume& volume, bool write, std::uint32_t lba, std::uint32_t count,
        std::span<std::uint8_t> buffer, unsigned timeoutS = DefaultTimeoutS);

private:
    enum class Send { Normal, Discarding };
    // Route dispatch of the operations: 31 for an unknown route.
    [[nodiscard]] int dispatch(const DeviceRef& ref, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutS,
        std::span<std::uint8_t> sense = {}, Send mode = Send::Normal);
    [[nodiscard]] int scsiRoute(const std::string& node, std::span<const std::uint8_t> cdb,
        DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutS,
        std::span<std::uint8_t> sense);
    [[nodiscard]] int sendOut(const DeviceRef& ref, std::span<const std::uint8_t> cdb,
        std::span<const std::uint8_t> payload, unsigned timeoutS = DefaultTimeoutS);

    platform::DeviceBus& m_bus;
    platform::Clock& m_clock;
    CommandTrace* m_trace;
    HidChannel m_hid;
};

} // namespace kxra::transport
