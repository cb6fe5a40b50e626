#include "vdrive/bulk_only_target.h"

#include "vdrive/bytes.h"

#include <algorithm>

namespace kxra::vdrive {

using platform::DataDirection;

namespace {

constexpr Sense kMediumChanged { 0x06, 0x28, 0x00 }; // not ready to ready change, medium may have changed
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;

} // namespace

BulkOnlyTarget::BulkOnlyTarget(UsbDriveBackend& drive, const DriveState& atAttach)
    : m_drive(drive)
{
    for (int unit = 0; unit < 2; ++unit)
        m_units[static_cast<std::size_t>(unit)].medium = atAttach.unitHasMedium(unit);
}

void BulkOnlyTarget::reset()
{
    m_phase = Phase::Command;
    m_inHalted = false;
}

void BulkOnlyTarget::clearHalt(bool inPipe)
{
    if (inPipe)
        m_inHalted = false;
}

UrbAnswer BulkOnlyTarget::bulkOut(std::span<const std::uint8_t> data)
{
    if (m_phase == Phase::Command) {
        // A wrapper that is not meaningful stalls both pipes until the host resets us.
        if (data.size() != bot::kCbwSize || readLe32(data, 0) != bot::kCbwSignature
            || (data[13] & 0x0F) > bot::kMaxLun || (data[14] & 0x1F) == 0 || (data[14] & 0x1F) > 16) {
            m_phase = Phase::NeedsReset;
            return UrbAnswer::stall();
        }
        m_tag = readLe32(data, 4);
        m_hostLength = readLe32(data, 8);
        m_hostIn = (data[12] & 0x80) != 0;
        m_lun = data[13] & 0x0F;
        m_cdb.assign(data.begin() + 15, data.begin() + 15 + (data[14] & 0x1F));
        m_out.clear();
        if (!m_hostIn && m_hostLength > 0) {
            m_phase = Phase::DataOut;
            return UrbAnswer::out(data.size());
        }
        const UrbAnswer done = execute();
        return done.kind == UrbAnswer::Kind::Disconnect ? done : UrbAnswer::out(data.size());
    }
    if (m_phase == Phase::DataOut) {
        const std::size_t take = std::min<std::size_t>(data.size(), m_hostLength - m_out.size());
        m_out.insert(m_out.end(), data.begin(), data.begin() + static_cast<long>(take));
        if (m_out.size() >= m_hostLength) {
            const UrbAnswer done = execute();
            if (done.kind == UrbAnswer::Kind::Disconnect)
                return done;
        }
        return UrbAnswer::out(data.size());
    }
    return UrbAnswer::stall(); // out of step with the host: it recovers with a reset
}

UrbAnswer BulkOnlyTarget::bulkIn(std::uint32_t length)
{
    if (m_phase == Phase::NeedsReset || m_inHalted)
        return UrbAnswer::stall();
    switch (m_phase) {
    case Phase::DataIn: {
        const std::size_t remaining = m_in.size() - m_inSent;
        if (remaining == 0) {
            // No data for the host (a refused command): stall, the status follows after
            // the host cleared the halt.
            m_inHalted = true;
            m_phase = Phase::Status;
            return UrbAnswer::stall();
        }
        const std::size_t n = std::min<std::size_t>(remaining, length);
        std::vector<std::uint8_t> chunk(
            m_in.begin() + static_cast<long>(m_inSent), m_in.begin() + static_cast<long>(m_inSent + n));
        m_inSent += n;
        if (m_inSent == m_in.size())
            m_phase = Phase::Status;
        return UrbAnswer::in(std::move(chunk));
    }
    case Phase::Status: {
        m_phase = Phase::Command;
        const std::size_t n = std::min<std::size_t>(m_csw.size(), length);
        return UrbAnswer::in(std::vector<std::uint8_t>(m_csw.begin(), m_csw.begin() + static_cast<long>(n)));
    }
    case Phase::Lost:
        return UrbAnswer::pending(); // the reply was lost: the host times out and resets us
    default:
        return UrbAnswer::stall();
    }
}

std::vector<std::uint8_t> BulkOnlyTarget::requestSense(Unit& unit, std::size_t allocation)
{
    CommandReply r;
    if (unit.sense != Sense {})
        r = refuse(unit.sense);
    auto fixed = r.senseBytes();
    fixed[0] = 0x70; // current, fixed format, also for "no sense"
    fixed[7] = 10;
    unit.sense = {};
    return { fixed.begin(), fixed.begin() + static_cast<long>(std::min(allocation, fixed.size())) };
}

UrbAnswer BulkOnlyTarget::execute()
{
    Unit& unit = m_units[m_lun];
    const DataDirection direction = m_hostLength == 0 ? DataDirection::None
        : m_hostIn                                    ? DataDirection::In
                                                      : DataDirection::Out;
    m_in.clear();
    m_inSent = 0;
    std::uint8_t status = 0;
    const std::uint8_t op = m_cdb[0];
    bool answered = false;
    if (op == kRequestSense) {
        m_in = requestSense(unit, m_cdb.size() > 4 ? m_cdb[4] : 0);
        answered = true;
    } else if (op != kInquiry) {
        const auto state = m_drive.state();
        if (state && state->busFolder.empty())
            return UrbAnswer::disconnect();
        if (state && state->unitHasMedium(m_lun) != unit.medium) {
            unit.medium = !unit.medium;
            unit.sense = kMediumChanged;
            status = 1;
            answered = true;
        }
    }
    if (!answered) {
        const DriveCommandResult r
            = m_drive.run(m_lun, m_cdb, direction, m_out, direction == DataDirection::In ? m_hostLength : 0);
        switch (r.delivery) {
        case Delivery::Unplugged:
        case Delivery::NoDevice:
            return UrbAnswer::disconnect();
        case Delivery::Dropped:
            m_phase = Phase::Lost;
            return UrbAnswer::out(0);
        default:
            break;
        }
        const CommandReply reply
            = r.delivery == Delivery::BrokenState ? refuse(sense::kInternalFailure) : r.reply;
        if (reply.good()) {
            unit.sense = {};
            if (direction == DataDirection::In)
                m_in = reply.data;
        } else {
            unit.sense = reply.senseCode;
            status = 1;
        }
    }
    std::uint32_t residue = 0;
    if (direction == DataDirection::In) {
        if (m_in.size() > m_hostLength) { // more than the host asked for: phase error
            m_in.resize(m_hostLength);
            status = 2;
        }
        residue = m_hostLength - static_cast<std::uint32_t>(m_in.size());
        m_phase = Phase::DataIn;
    } else {
        residue = status == 0 ? 0 : m_hostLength;
        m_phase = Phase::Status;
    }
    finish(status, residue);
    return UrbAnswer::out(0);
}

void BulkOnlyTarget::finish(std::uint8_t status, std::uint32_t residue)
{
    m_status = status;
    m_csw.fill(0);
    writeLe32(m_csw, 0, bot::kCswSignature);
    writeLe32(m_csw, 4, m_tag);
    writeLe32(m_csw, 8, residue);
    m_csw[12] = status;
}

} // namespace kxra::vdrive
