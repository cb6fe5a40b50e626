#include "transport/command_layer.h"

#include "platform/secure_memory.h"
#include "transport/byte_order.h"
#include "transport/command_trace.h"
#include "transport/platform_error.h"
#include "transport/scsi_result.h"

#include <algorithm>
#include <cerrno>

namespace kxra::transport {

using platform::DataDirection;

namespace {

using Cdb = std::array<std::uint8_t, 12>;

// FFh, command byte 1, command byte 2; the rest zero.
Cdb vendorCdb(std::uint8_t b1, std::uint8_t b2)
{
    Cdb c {};
    c[0] = 0xFF;
    c[1] = b1;
    c[2] = b2;
    return c;
}

// Page number, low byte first, in bytes 3..4.
Cdb pageCdb(std::uint8_t b1, unsigned page)
{
    Cdb c = vendorCdb(b1, 0x00);
    writeLe16(c, 3, static_cast<std::uint16_t>(page));
    return c;
}

// Access code characters (at most 6) in bytes 5..10, zero-padded; byte 11 stays 0.
void putAccessCode(Cdb& c, std::string_view code)
{
    for (std::size_t i = 0; i < code.size() && i < MaxAccessCode; ++i)
        c[5 + i] = static_cast<std::uint8_t>(code[i]);
}

bool validPage(unsigned page)
{
    return page <= 0xFFFF;
}
bool validCode(std::string_view code)
{
    return code.size() <= MaxAccessCode;
}
bool validDirection(DataDirection d)
{
    return d == DataDirection::In || d == DataDirection::Out || d == DataDirection::None;
}

void clear(std::span<std::uint8_t> b)
{
    std::fill(b.begin(), b.end(), std::uint8_t { 0 });
}

} // namespace

CommandLayer::CommandLayer(platform::DeviceBus& bus, platform::Clock& clock, CommandTrace* trace)
    : m_bus(bus)
    , m_clock(clock)
    , m_trace(trace)
    , m_hid(bus, clock, trace)
{
}

// ---------------------------------------------------------------- routes

int CommandLayer::scsiRoute(const std::string& node, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutS, std::span<std::uint8_t> sense)
{
    if (cdb.size() > 16)
        return 3;
    if (!validDirection(direction))
        return 4;
    const std::span<std::uint8_t> phase
        = direction == DataDirection::None ? std::span<std::uint8_t> {} : data;
    const platform::ScsiOutcome outcome = m_bus.scsiCommand(node, cdb, direction, phase, timeoutS * 1000u);
    if (outcome.openError != 0)
        return 2;
    // TEST UNIT READY hands its sense bytes to the caller.
    if (cdb.size() >= 2 && cdb[0] == 0 && cdb[1] == 0 && !sense.empty()) {
        const std::size_t n = std::min<std::size_t>(18, sense.size());
        std::copy_n(outcome.sense.begin(), n, sense.begin());
    }
    return classifyScsiOutcome(outcome, direction, phase.size());
}

int CommandLayer::dispatch(const DeviceRef& ref, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<std::uint8_t> data, unsigned timeoutS, std::span<std::uint8_t> sense, Send mode)
{
    if (!ref.knownRoute())
        return 31;
    int result = 1;
    switch (ref.bHid) {
    case AccessPath::DriveLetter:
        result = scsiRoute(ref.path(), cdb, direction, data, timeoutS, sense);
        break;
    case AccessPath::Hid:
        result = mode == Send::Discarding
            ? m_hid.HidTransferDiscarding(ref.path(), cdb, direction, data, timeoutS * 1000u)
            : m_hid.HidTransfer(ref.path(), cdb, direction, data, timeoutS * 1000u);
        break;
    case AccessPath::Aspi: // no ASPI layer on this system: "layer not loaded"
    case AccessPath::VendorDriver: // no private driver: "driver not open"
        result = 1;
        break;
    }
    if (m_trace != nullptr) {
        const std::span<const std::uint8_t> shown = direction == DataDirection::None
            ? std::span<const std::uint8_t> {}
            : std::span<const std::uint8_t>(data);
        m_trace->command(static_cast<int>(ref.bHid), cdb, direction, shown, result);
    }
    return result;
}

int CommandLayer::SendVendorCommand(const DeviceRef& ref, std::span<const std::uint8_t> cdb,
    DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutS, std::span<std::uint8_t> sense)
{
    if (cdb.empty() || !ref.knownRoute() || ref.DevPath[0] == 0)
        return 1;
    return dispatch(ref, cdb, direction, data, timeoutS, sense);
}

int CommandLayer::sendOut(const DeviceRef& ref, std::span<const std::uint8_t> cdb,
    std::span<const std::uint8_t> payload, unsigned timeoutS)
{
    // The bus takes a mutable span; payloads may be encrypted secrets, wiped after.
    platform::WipedBytes copy(payload.size());
    std::copy(payload.begin(), payload.end(), copy.data());
    return dispatch(
        ref, cdb, DataDirection::Out, std::span<std::uint8_t>(copy.data(), copy.size()), timeoutS);
}

// ---------------------------------------------------------------- operations

int CommandLayer::CmdInquiry(const DeviceRef& ref, InquiryData& out)
{
    clear(out.bytes);
    const std::array<std::uint8_t, 6> cdb { 0x12, 0x00, 0x00, 0x00, 0x2C /* 44 bytes */, 0x00 };
    return dispatch(ref, cdb, DataDirection::In, out.bytes, DefaultTimeoutS);
}

int CommandLayer::CmdTestUnitReady(const DeviceRef& ref, std::span<std::uint8_t> sense18)
{
    if (sense18.size() < 18)
        return 1;
    clear(sense18);
    const std::array<std::uint8_t, 6> cdb {};
    return dispatch(ref, cdb, DataDirection::None, {}, DefaultTimeoutS, sense18);
}

int CommandLayer::CmdReadInfoBlock(const DeviceRef& ref, InfoBlock& out, bool refuseHid)
{
    clear(out.bytes);
    if (ref.bHid == AccessPath::Hid) {
        if (refuseHid)
            return 2;
        // HID form: FFh 04h 01h, byte 8 = 80h, 512 bytes
        Cdb cdb = vendorCdb(0x04, 0x01);
        cdb[8] = 0x80;
        return dispatch(
            ref, cdb, DataDirection::In, std::span<std::uint8_t>(out.bytes).first(512), DefaultTimeoutS);
    }
    Cdb cdb {};
    cdb[0] = 0x06;
    cdb[1] = 0x05;
    cdb[8] = 0x80;
    return dispatch(ref, cdb, DataDirection::In, out.bytes, DefaultTimeoutS);
}

int CommandLayer::CmdReadBlock(
    const DeviceRef& ref, unsigned blockIndex, std::uint32_t length, std::span<std::uint8_t> out)
{
    if (length == 0 || length > 65536 || out.size() < length || blockIndex > 0xFFFF)
        return 1;
    clear(out);
    Cdb cdb = vendorCdb(0x00, 0x00);
    writeLe16(cdb, 3, static_cast<std::uint16_t>(blockIndex));
    writeLe32(cdb, 5, length);
    cdb[9] = 0x02;
    return dispatch(ref, cdb, DataDirection::In, out.first(length), DefaultTimeoutS);
}

int CommandLayer::CmdLunRefresh(const DeviceRef& ref, std::uint8_t lun)
{
    Cdb cdb = vendorCdb(0x00, 0x01);
    cdb[3] = lun;
    return dispatch(ref, cdb, DataDirection::None, {}, DefaultTimeoutS);
}

int CommandLayer::CmdReadVersionBlock(const DeviceRef& ref, std::span<std::uint8_t> out)
{
    if (out.size() < VersionBlock::Size)
        return 1;
    clear(out);
    const Cdb cdb = vendorCdb(0x03, 0x01);
    return dispatch(ref, cdb, DataDirection::In, out.first(VersionBlock::Size), DefaultTimeoutS);
}

int CommandLayer::CmdReadAreaTable(const DeviceRef& ref, AreaTable& out)
{
    clear(out.bytes);
    Cdb cdb = vendorCdb(0x21, 0x00);
    writeLe32(cdb, 3, 512); // reply length: 00 02 00 00
    std::array<std::uint8_t, 512> reply {};
    const int result = dispatch(ref, cdb, DataDirection::In, reply, DefaultTimeoutS);
    if (result == 0)
        std::copy_n(reply.begin(), AreaTable::Size, out.bytes.begin());
    return result;
}

int CommandLayer::CmdReadAreaTableDiscarding(const DeviceRef& ref, AreaTable& out)
{
    if (ref.bHid != AccessPath::Hid)
        return CmdReadAreaTable(ref, out);
    clear(out.bytes);
    Cdb cdb = vendorCdb(0x21, 0x00);
    writeLe32(cdb, 3, 512);
    std::array<std::uint8_t, 512> reply {};
    return dispatch(ref, cdb, DataDirection::In, reply, DefaultTimeoutS, {}, Send::Discarding);
}

int CommandLayer::CmdSetAreaAttributes(
    const DeviceRef& ref, std::uint8_t areaIndex, std::uint8_t kind, std::uint16_t attributes)
{
    const Cdb cdb = vendorCdb(0x25, 0x00);
    std::array<std::uint8_t, 4> payload { areaIndex, kind, 0, 0 };
    writeLe16(payload, 2, attributes);
    return sendOut(ref, cdb, payload);
}

int CommandLayer::CmdWritePageRaw(const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> page512)
{
    if (!validPage(page) || page512.size() < PageSize)
        return 1;
    return sendOut(ref, pageCdb(0x60, page), page512.first(PageSize));
}

int CommandLayer::CmdReadPageRaw(
    const DeviceRef& ref, unsigned page, std::uint32_t argument, std::span<std::uint8_t> out)
{
    if (!validPage(page) || out.size() < PageSize)
        return 1;
    clear(out);
    Cdb cdb = pageCdb(0x61, page);
    writeLe32(cdb, 5, argument);
    return dispatch(ref, cdb, DataDirection::In, out.first(PageSize), DefaultTimeoutS);
}

int CommandLayer::CmdWritePage(
    const DeviceRef& ref, unsigned page, std::string_view accessCode, std::span<const std::uint8_t> page512)
{
    if (!validPage(page) || !validCode(accessCode) || page512.size() < PageSize)
        return 1;
    Cdb cdb = pageCdb(0x62, page);
    putAccessCode(cdb, accessCode);
    return sendOut(ref, cdb, page512.first(PageSize));
}

int CommandLayer::CmdReadPage(
    const DeviceRef& ref, unsigned page, std::string_view accessCode, std::span<std::uint8_t> out)
{
    if (!validPage(page) || !validCode(accessCode) || out.size() < PageSize)
        return 1;
    clear(out);
    Cdb cdb = pageCdb(0x63, page);
    putAccessCode(cdb, accessCode);
    return dispatch(ref, cdb, DataDirection::In, out.first(PageSize), DefaultTimeoutS);
}

int CommandLayer::CmdPageInitStart(const DeviceRef& ref, unsigned page, std::string_view accessCode)
{
    if (!validPage(page) || !validCode(accessCode))
        return 1;
    Cdb cdb = pageCdb(0x64, page);
    putAccessCode(cdb, accessCode);
    return dispatch(ref, cdb, DataDirection::None, {}, DefaultTimeoutS);
}

int CommandLayer::CmdPageInitFinish(const DeviceRef& ref, unsigned page, std::string_view accessCode)
{
    if (!validPage(page) || !validCode(accessCode))
        return 1;
    Cdb cdb = pageCdb(0x65, page);
    putAccessCode(cdb, accessCode);
    return dispatch(ref, cdb, DataDirection::None, {}, DefaultTimeoutS);
}

int CommandLayer::CmdPageReset(const DeviceRef& ref, unsigned page)
{
    if (!validPage(page))
        return 1;
    return dispatch(ref, pageCdb(0x69, page), DataDirection::None, {}, DefaultTimeoutS);
}

int CommandLayer::CmdPageCodeConfirm(
    const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> block16)
{
    if (!validPage(page) || block16.size() < 16)
        return 1;
    return sendOut(ref, pageCdb(0x6D, page), block16.first(16));
}

int CommandLayer::CmdPageCodeSet(const DeviceRef& ref, unsigned page, std::span<const std::uint8_t> block16)
{
    if (!validPage(page) || block16.size() < 16)
        return 1;
    return sendOut(ref, pageCdb(0x6E, page), block16.first(16));
}

int CommandLayer::CmdGetAreaStatus(const DeviceRef& ref, std::uint8_t areaIndex, AreaStatus& out)
{
    clear(out.bytes);
    Cdb cdb = vendorCdb(0xA0, 0x00);
    cdb[3] = areaIndex;
    return dispatch(ref, cdb, DataDirection::In, out.bytes, DefaultTimeoutS);
}

int CommandLayer::CmdOpenArea(
    const DeviceRef& ref, std::uint8_t areaIndex, std::span<const std::uint8_t> payload20)
{
    if (payload20.size() < 20)
        return 1;
    Cdb cdb = vendorCdb(0xA2, 0x00);
    cdb[3] = areaIndex;
    return sendOut(ref, cdb, payload20.first(20), OpenAreaTimeoutS);
}

int CommandLayer::NTU_Open(
    const DeviceRef& ref, std::uint8_t bMdIndex, std::span<const std::uint8_t> password16)
{
    if (password16.size() < 16)
        return 1;
    Cdb cdb = vendorCdb(0xA4, 0x00);
    cdb[3] = bMdIndex;
    return sendOut(ref, cdb, password16.first(16));
}

int CommandLayer::CmdCloseArea(const DeviceRef& ref, std::uint8_t areaIndex)
{
    Cdb cdb = vendorCdb(0xA5, 0x00);
    cdb[3] = areaIndex;
    // Direction Out with no data: legal and sent as such.
    return dispatch(ref, cdb, DataDirection::Out, {}, DefaultTimeoutS);
}

int CommandLayer::CmdChangeAreaPassword(
    const DeviceRef& ref, std::uint8_t areaIndex, std::span<const std::uint8_t> payload32)
{
    if (payload32.size() < 32)
        return 1;
    Cdb cdb = vendorCdb(0xA6, 0x00);
    cdb[3] = areaIndex;
    return sendOut(ref, cdb, payload32.first(32));
}

int CommandLayer::GetDriveVidPid(const DeviceRef& ref, std::uint16_t& vid, std::uint16_t& pid)
{
    if (ref.bHid == AccessPath::Hid || !ref.knownRoute())
        return 31;
    InfoBlock info;
    if (CmdReadInfoBlock(ref, info, true) != 0)
        return 2;
    vid = info.vendorId();
    pid = info.productId();
    return 0;
}

// ---------------------------------------------------------------- volumes

Volume CommandLayer::OpenVolume(const std::string& unitNode, int* error)
{
    Volume volume(unitNode);
    int err = 0;
    volume.m_unit = m_bus.openUnitExclusive(unitNode, &err);
    if (error != nullptr)
        *error = volume.m_unit ? 0 : platformError(err == 0 ? EIO : err);
    return volume;
}

int CommandLayer::CloseVolume(Volume& volume)
{
    volume.m_unit.reset();
    return 0;
}

int CommandLayer::LockVolume(Volume& volume)
{
    if (volume.valid())
        return 0;
    int last = platformError(EBADF);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            m_clock.sleepMs(400);
        int err = 0;
        volume.m_unit = m_bus.openUnitExclusive(volume.m_node, &err);
        if (volume.m_unit)
            return 0;
        last = platformError(err == 0 ? EIO : err);
    }
    return last;
}

int CommandLayer::DismountVolume(Volume& volume)
{
    for (const platform::BlockUnitEntry& unit : m_bus.blockUnits())
        if (unit.devNode == volume.m_node)
            return unit.mountPoints.empty() ? 0 : platformError(EBUSY);
    return 0;
}

int CommandLayer::UnlockVolume(Volume& volume)
{
    return CloseVolume(volume);
}

int CommandLayer::CmdReadWrite10(Volume& volume, bool write, std::uint32_t lba, std::uint32_t count,
    std::span<std::uint8_t> buffer, unsigned timeoutS)
{
    if (!volume.valid() || count > 0xFFFF || buffer.size() < static_cast<std::size_t>(count) * 512)
        return 1;
    const DataDirection direction = write ? DataDirection::Out : DataDirection::In;
    const std::span<std::uint8_t> data = buffer.first(static_cast<std::size_t>(count) * 512);
    if (!write)
        clear(data);
    Cdb cdb {};
    cdb[0] = write ? 0x2A : 0x28;
    writeBe32(cdb, 2, lba); // logical block address, big-endian
    writeBe16(cdb, 7, static_cast<std::uint16_t>(count)); // sectors, big-endian
    const platform::ScsiOutcome outcome = volume.m_unit->scsiCommand(cdb, direction, data, timeoutS * 1000u);
    const int result = outcome.openError != 0 ? 2 : classifyScsiOutcome(outcome, direction, data.size());
    if (m_trace != nullptr)
        m_trace->command(0, cdb, direction, data, result);
    return result;
}

} // namespace kxra::transport
