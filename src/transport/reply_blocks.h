#pragma once

// Replies of the command layer that more than one caller reads.

#include "transport/byte_order.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kxra::transport {

// 44 bytes of CmdInquiry: standard INQUIRY layout plus 8 vendor bytes at 36..43.
struct InquiryData {
    static constexpr std::size_t Size = 44;
    std::array<std::uint8_t, Size> bytes {};

    bool textAt(std::size_t at, std::string_view text) const
    {
        if (at + text.size() > Size)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (bytes[at + i] != static_cast<std::uint8_t>(text[i]))
                return false;
        return true;
    }
    // A secure drive answers "REZE1234" in 36..43 or "PMAP" in 32..35.
    bool hasVendorMark() const { return bytes[36] != 0 && textAt(36, "REZE1234"); }
    bool hasPmapRevision() const { return bytes[32] != 0 && textAt(32, "PMAP"); }
};

// 528 bytes of CmdReadInfoBlock (512 on the HID route).
struct InfoBlock {
    static constexpr std::size_t Size = 528;
    std::array<std::uint8_t, Size> bytes {};

    std::uint16_t vendorId() const { return readLe16(bytes, 8); }
    std::uint16_t productId() const { return readLe16(bytes, 10); }
    bool hasSerial() const { return bytes[16] != 0; }
    std::uint8_t serialDescriptorLength() const { return bytes[96]; }
    bool hasSignature() const
    {
        constexpr std::string_view sig = "PhIsOn";
        for (std::size_t i = 0; i < sig.size(); ++i)
            if (bytes[196 + i] != static_cast<std::uint8_t>(sig[i]))
                return false;
        return true;
    }
    std::uint8_t unitIndexBound() const { return bytes[204]; }
    std::uint8_t formatKind() const { return bytes[245]; }
    std::uint16_t controllerCode() const { return readLe16(bytes, 382); }
    std::uint8_t unitIndex() const { return bytes[385]; }
};

// The first 65 bytes of the 512-byte reply of CmdReadAreaTable.
struct AreaTable {
    static constexpr std::size_t Size = 65;
    std::array<std::uint8_t, Size> bytes {};

    std::uint8_t areaCount() const { return bytes[0]; }
    bool valid() const { return bytes[0] >= 1 && bytes[0] <= 8; }
    // k = 0..7
    std::uint8_t kind(std::size_t k) const { return bytes[1 + 8 * k]; }
    std::uint8_t areaIndex(std::size_t k) const { return bytes[2 + 8 * k]; }
    std::uint16_t attributes(std::size_t k) const { return readLe16(bytes, 3 + 8 * k); }
    bool writeProtected(std::size_t k) const { return (attributes(k) & 1) != 0; }
    std::uint32_t sectors(std::size_t k) const { return readLe32(bytes, 5 + 8 * k); }
};

// 16 bytes of CmdGetAreaStatus: four 32-bit words.
struct AreaStatus {
    static constexpr std::size_t Size = 16;
    std::array<std::uint8_t, Size> bytes {};
    std::uint32_t word(std::size_t i) const { return readLe32(bytes, 4 * i); }
};

// 62 bytes of CmdReadVersionBlock.
struct VersionBlock {
    static constexpr std::size_t Size = 62;
    std::array<std::uint8_t, Size> bytes {};

    // form 1: 50..53 zero and "1.0" at 0..2; form 2: four spaces at 50..53, "REZE1234" at 54..61
    bool isForm1() const
    {
        return bytes[50] == 0 && bytes[51] == 0 && bytes[52] == 0 && bytes[53] == 0 && bytes[0] == '1'
            && bytes[1] == '.' && bytes[2] == '0';
    }
    bool isForm2() const
    {
        constexpr std::string_view mark = "    REZE1234";
        for (std::size_t i = 0; i < mark.size(); ++i)
            if (bytes[50 + i] != static_cast<std::uint8_t>(mark[i]))
                return false;
        return true;
    }
};

} // namespace kxra::transport
