#include "platform/linux/sysfs_parse.h"

#include <charconv>

namespace kxra::platform::sysfs {

UsbDescriptorSummary parseUsbDescriptors(std::span<const std::uint8_t> raw, int activeConfiguration)
{
    UsbDescriptorSummary s;
    if (raw.size() < 18 || raw[0] < 18 || raw[1] != 1)
        return s;
    s.valid = true;
    s.vendorId = static_cast<std::uint16_t>(raw[8] | raw[9] << 8);
    s.productId = static_cast<std::uint16_t>(raw[10] | raw[11] << 8);
    s.manufacturerIndex = raw[14];
    s.productIndex = raw[15];
    s.serialIndex = raw[16];

    bool inActive = false, inSetting0 = false, seenConfig = false, activeSeen = false;
    std::size_t at = raw[0];
    while (at + 2 <= raw.size()) {
        const std::size_t len = raw[at];
        const std::uint8_t type = raw[at + 1];
        if (len < 2 || at + len > raw.size())
            break;
        if (type == 2 && len >= 9) { // configuration
            const int value = raw[at + 5];
            const bool first = !seenConfig;
            seenConfig = true;
            inActive = !activeSeen && (value == activeConfiguration || (activeConfiguration <= 0 && first));
            if (inActive) {
                activeSeen = true;
                if (raw[at + 6] != 0)
                    s.hasStringIndexInConfiguration = true;
            }
            inSetting0 = false;
        } else if (type == 4 && len >= 9 && inActive) { // interface
            inSetting0 = raw[at + 3] == 0;
            if (raw[at + 8] != 0)
                s.hasStringIndexInConfiguration = true;
        } else if (type == 5 && len >= 7 && inActive && inSetting0) { // endpoint
            ++s.endpointCount;
            if (s.endpointCount == 2)
                s.secondPipeMaxPacket = (raw[at + 4] | raw[at + 5] << 8) & 0x07FF;
        }
        at += len;
    }
    return s;
}

namespace {
std::string unescapeMount(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>(
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string_view> splitSpaces(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool parseHex(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 8)
        return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && p == text.data() + text.size();
}
} // namespace

bool parseDevNumbers(std::string_view text, unsigned& major, unsigned& minor)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view a = text.substr(0, colon), b = text.substr(colon + 1);
    while (!b.empty() && (b.back() == '\n' || b.back() == ' '))
        b.remove_suffix(1);
    auto r1 = std::from_chars(a.data(), a.data() + a.size(), major);
    auto r2 = std::from_chars(b.data(), b.data() + b.size(), minor);
    return !a.empty() && !b.empty() && r1.ec == std::errc() && r1.ptr == a.data() + a.size()
        && r2.ec == std::errc() && r2.ptr == b.data() + b.size();
}

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::vector<std::string_view> f = splitSpaces(text.substr(at, end - at));
        at = end + 1;
        MountEntry e;
        if (f.size() < 5 || !parseDevNumbers(f[2], e.major, e.minor))
            continue;
        e.mountPoint = unescapeMount(f[4]);
        entries.push_back(std::move(e));
    }
    return entries;
}

HidUevent parseHidUevent(std::string_view text)
{
    HidUevent u;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("HID_ID=")) {
            const std::string_view v = line.substr(7);
            const std::size_t c1 = v.find(':');
            const std::size_t c2 = c1 == std::string_view::npos ? c1 : v.find(':', c1 + 1);
            std::uint32_t vid = 0, pid = 0;
            if (c2 != std::string_view::npos && parseHex(v.substr(c1 + 1, c2 - c1 - 1), vid)
                && parseHex(v.substr(c2 + 1), pid) && vid <= 0xFFFF && pid <= 0xFFFF) {
                u.hasId = true;
                u.vendorId = static_cast<std::uint16_t>(vid);
                u.productId = static_cast<std::uint16_t>(pid);
            }
        } else if (line.starts_with("HID_UNIQ=")) {
            u.uniq = std::string(line.substr(9));
        }
    }
    return u;
}

std::string trimAttribute(std::string_view text)
{
    while (!text.empty()
        && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r' || text.back() == 0))
        text.remove_suffix(1);
    return std::string(text);
}

bool parseHex16(std::string_view text, std::uint16_t& value)
{
    std::uint32_t v = 0;
    const std::string t = trimAttribute(text);
    if (!parseHex(t, v) || v > 0xFFFF)
        return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

int lunOfScsiName(std::string_view name)
{
    int colons = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':') {
            ++colons;
            last = i + 1;
        } else if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
    }
    if (colons != 3 || last >= name.size())
        return -1;
    int lun = -1;
    auto [p, ec] = std::from_chars(name.data() + last, name.data() + name.size(), lun);
    if (ec != std::errc() || p != name.data() + name.size())
        return -1;
    return lun;
}

} // namespace kxra::platform::sysfs
