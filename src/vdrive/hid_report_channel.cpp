#include "vdrive/hid_report_channel.h"

#include "vdrive/bytes.h"

#include <algorithm>
#include <cstring>

namespace kxra::vdrive {

using platform::DataDirection;

void HidReportChannel::receive(std::span<const std::uint8_t, 63> report)
{
    if (m_gone)
        return;
    if (m_expectPackets == 0) {
        startCommand(report);
        return;
    }
    const std::size_t take = std::min<std::size_t>(62, m_length - m_collected.size());
    m_collected.insert(m_collected.end(), report.begin() + 1, report.begin() + 1 + static_cast<long>(take));
    if (--m_expectPackets == 0)
        finish(m_collected, 0);
}

HidReport HidReportChannel::takeReport()
{
    HidReport r = m_queue.front();
    m_queue.pop_front();
    return r;
}

void HidReportChannel::status(std::uint8_t value, Sense s)
{
    HidReport r {};
    r[7] = value;
    r[8] = s.key; // for diagnostics
    r[9] = s.asc;
    r[10] = s.ascq;
    m_queue.push_back(r);
}

void HidReportChannel::startCommand(std::span<const std::uint8_t, 63> r)
{
    m_cdb.fill(0);
    m_collected.clear();
    if (r[0] != 0 || std::memcmp(r.data() + 11, "TORM", 4) != 0) {
        status(2, sense::kInvalidOpcode);
        return;
    }
    m_cdb[0] = 0xFF;
    m_cdb[1] = r[1];
    m_cdb[2] = r[2];
    std::copy(r.begin() + 17, r.begin() + 26, m_cdb.begin() + 3);
    m_length = readLe32(r, 3);
    const std::size_t packets = readLe32(r, 7);
    const std::size_t expected = (m_length + 61) / 62;
    m_in = r[15] == 1;
    if (m_length > 65536 || packets != expected || (r[15] != 0 && r[15] != 1)) {
        status(2, sense::kInvalidFieldInCdb);
        return;
    }
    if (!m_in && m_length > 0) {
        m_expectPackets = packets;
        return;
    }
    finish({}, m_in ? m_length : 0);
}

void HidReportChannel::finish(const std::vector<std::uint8_t>& out, std::size_t inLength)
{
    m_expectPackets = 0;
    const DataDirection dir
        = m_in ? (inLength ? DataDirection::In : DataDirection::None) : DataDirection::Out;
    const DriveCommandResult r = m_run(m_cdb, dir, out, inLength);
    switch (r.delivery) {
    case Delivery::Unplugged:
    case Delivery::NoDevice:
        m_gone = true;
        return;
    case Delivery::Dropped:
        return; // no reply at all
    default:
        break;
    }
    const CommandReply reply
        = r.delivery == Delivery::BrokenState ? refuse(sense::kInternalFailure) : r.reply;
    if (m_in && inLength > 0) {
        const std::size_t packets = (inLength + 61) / 62;
        for (std::size_t p = 0; p < packets; ++p) {
            HidReport d {};
            for (std::size_t i = 0; i < 62; ++i) {
                const std::size_t at = p * 62 + i;
                if (at < inLength && reply.good() && at < reply.data.size())
                    d[1 + i] = reply.data[at];
            }
            m_queue.push_back(d);
        }
    }
    status(reply.good() ? 0 : 2, reply.senseCode);
}

} // namespace kxra::vdrive
