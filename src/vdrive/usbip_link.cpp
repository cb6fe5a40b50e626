#include "vdrive/usbip_link.h"

#include "vdrive/bytes.h"

#include <algorithm>

namespace kxra::vdrive::usbip {

namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace

Header parseHeader(std::span<const std::uint8_t, kHeaderSize> b)
{
    Header h;
    h.command = readBe32(b, 0);
    h.seqnum = readBe32(b, 4);
    h.devid = readBe32(b, 8);
    h.direction = readBe32(b, 12);
    h.ep = readBe32(b, 16);
    if (h.command == kCmdUnlink) {
        h.unlinkSeqnum = readBe32(b, 20);
        return h;
    }
    h.transferFlags = readBe32(b, 20);
    h.transferLength = readBe32(b, 24);
    h.startFrame = static_cast<std::int32_t>(readBe32(b, 28));
    h.numberOfPackets = static_cast<std::int32_t>(readBe32(b, 32));
    h.interval = static_cast<std::int32_t>(readBe32(b, 36));
    std::copy(b.begin() + 40, b.begin() + 48, h.setup.begin());
    return h;
}

std::vector<std::uint8_t> encodeHeader(const Header& h)
{
    std::vector<std::uint8_t> b;
    b.reserve(kHeaderSize);
    for (std::uint32_t v : { h.command, h.seqnum, h.devid, h.direction, h.ep })
        put32(b, v);
    if (h.command == kCmdUnlink) {
        put32(b, h.unlinkSeqnum);
        b.resize(kHeaderSize, 0);
        return b;
    }
    put32(b, h.transferFlags);
    put32(b, h.transferLength);
    put32(b, static_cast<std::uint32_t>(h.startFrame));
    put32(b, static_cast<std::uint32_t>(h.numberOfPackets));
    put32(b, static_cast<std::uint32_t>(h.interval));
    b.insert(b.end(), h.setup.begin(), h.setup.end());
    return b;
}

std::vector<std::uint8_t> retSubmit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actualLength,
    std::int32_t numberOfPackets, std::span<const std::uint8_t> inData)
{
    std::vector<std::uint8_t> b;
    b.reserve(kHeaderSize + inData.size());
    for (std::uint32_t v : { kRetSubmit, seqnum, 0u, 0u, 0u })
        put32(b, v);
    put32(b, static_cast<std::uint32_t>(status));
    put32(b, actualLength);
    put32(b, 0); // start frame
    put32(b, static_cast<std::uint32_t>(numberOfPackets));
    put32(b, 0); // error count
    b.resize(kHeaderSize, 0);
    b.insert(b.end(), inData.begin(), inData.end());
    return b;
}

std::vector<std::uint8_t> retUnlink(std::uint32_t seqnum, std::int32_t status)
{
    std::vector<std::uint8_t> b;
    for (std::uint32_t v : { kRetUnlink, seqnum, 0u, 0u, 0u, static_cast<std::uint32_t>(status) })
        put32(b, v);
    b.resize(kHeaderSize, 0);
    return b;
}

bool UsbipLink::receive(std::span<const std::uint8_t> bytes)
{
    if (m_broken)
        return false;
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    while (!m_disconnected && m_input.size() - at >= kHeaderSize) {
        const Header h
            = parseHeader(std::span<const std::uint8_t, kHeaderSize>(m_input.data() + at, kHeaderSize));
        std::size_t payload = 0;
        if (h.command == kCmdSubmit) {
            // Isochronous transfers (with packet descriptors) the drive has none of.
            const bool isochronous = h.numberOfPackets > 0;
            if (h.transferLength > kMaxTransfer || isochronous || h.ep > 15
                || (h.direction != kDirectionIn && h.direction != kDirectionOut)) {
                m_broken = true;
                return false;
            }
            if (h.direction == kDirectionOut)
                payload = h.transferLength;
        } else if (h.command != kCmdUnlink) {
            m_broken = true;
            return false;
        }
        if (m_input.size() - at - kHeaderSize < payload)
            break; // the rest of this transfer's data is still on its way
        const std::span<const std::uint8_t> out(m_input.data() + at + kHeaderSize, payload);
        handle(h, out);
        at += kHeaderSize + payload;
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(at));
    serviceWaiting();
    return true;
}

std::vector<std::uint8_t> UsbipLink::takeOutput()
{
    std::vector<std::uint8_t> out;
    out.swap(m_output);
    return out;
}

bool UsbipLink::handle(const Header& h, std::span<const std::uint8_t> out)
{
    if (h.command == kCmdUnlink) {
        const auto it = std::find_if(
            m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.seqnum == h.unlinkSeqnum; });
        const bool wasWaiting = it != m_waiting.end();
        if (wasWaiting)
            m_waiting.erase(it);
        const auto reply = retUnlink(h.seqnum, wasWaiting ? kUnlinked : 0);
        m_output.insert(m_output.end(), reply.begin(), reply.end());
        return true;
    }
    const bool in = h.direction == kDirectionIn;
    const auto endpoint = static_cast<std::uint8_t>(h.ep | (in && h.ep != 0 ? 0x80 : 0));
    const Waiting w { h.seqnum, endpoint, in ? h.transferLength : 0, h.numberOfPackets, in };
    // Transfers of one endpoint complete in order: behind a waiting one, a new one waits too.
    const bool queued = std::any_of(
        m_waiting.begin(), m_waiting.end(), [&](const Waiting& x) { return x.endpoint == endpoint; });
    if (queued && in) {
        m_waiting.push_back(w);
        return true;
    }
    const UrbAnswer a = m_device.submit(endpoint, h.setup, out, w.length);
    if (a.kind == UrbAnswer::Kind::Pending) {
        m_waiting.push_back(w);
        return true;
    }
    answer(w, a);
    return true;
}

void UsbipLink::answer(const Waiting& w, const UrbAnswer& a)
{
    if (a.kind == UrbAnswer::Kind::Disconnect) {
        m_disconnected = true;
        return;
    }
    const std::uint32_t actual = w.in ? static_cast<std::uint32_t>(a.data.size()) : a.accepted;
    const auto reply = retSubmit(w.seqnum, a.status, a.status == 0 ? actual : 0, w.numberOfPackets,
        a.status == 0 ? std::span<const std::uint8_t>(a.data) : std::span<const std::uint8_t>());
    m_output.insert(m_output.end(), reply.begin(), reply.end());
}

void UsbipLink::serviceWaiting()
{
    // The oldest waiting transfer of each endpoint is asked again; later ones wait behind it.
    for (std::size_t i = 0; i < m_waiting.size() && !m_disconnected;) {
        const Waiting w = m_waiting[i];
        const bool first = std::none_of(m_waiting.begin(), m_waiting.begin() + static_cast<long>(i),
            [&](const Waiting& x) { return x.endpoint == w.endpoint; });
        if (!first) {
            ++i;
            continue;
        }
        const auto a = m_device.retry(w.endpoint, w.length);
        if (!a) {
            ++i;
            continue;
        }
        m_waiting.erase(m_waiting.begin() + static_cast<long>(i));
        answer(w, *a);
        i = 0; // the next one of that endpoint may be answerable now
    }
}

} // namespace kxra::vdrive::usbip
