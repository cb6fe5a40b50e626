// Files of the device tree as outside input: cached USB descriptors, mountinfo, HID
// uevent text, SCSI names, and the kernel's pass-through outcome.

#include "platform/linux/sysfs_parse.h"
#include "transport/scsi_result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kxra::platform;
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    sysfs::parseUsbDescriptors(bytes, data[0] % 4);
    sysfs::parseMountInfo(text);
    sysfs::parseHidUevent(text);
    sysfs::lunOfScsiName(text);
    unsigned major = 0, minor = 0;
    sysfs::parseDevNumbers(text, major, minor);
    std::uint16_t v = 0;
    sysfs::parseHex16(text, v);

    ScsiOutcome o;
    if (bytes.size() >= 12) {
        o.status = bytes[0];
        o.hostStatus = static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
        o.driverStatus = static_cast<std::uint16_t>(bytes[3] | bytes[4] << 8);
        o.info = bytes[5];
        o.resid = static_cast<std::int32_t>(bytes[6] | bytes[7] << 8 | bytes[8] << 16 | bytes[9] << 24);
        o.senseLength = bytes[10];
        std::copy_n(
            bytes.begin() + 12, std::min<std::size_t>(bytes.size() - 12, o.sense.size()), o.sense.begin());
        // Any result will do: what is looked for is a read out of bounds.
        static_cast<void>(
            kxra::transport::classifyScsiOutcome(o, static_cast<DataDirection>(bytes[11] % 3), data[0]));
        kxra::transport::senseKey(o);
    }
    return 0;
}
