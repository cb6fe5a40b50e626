#pragma once

// The command trace: when KXRA_TRACE names a file, one line per vendor command
//   C <route> <command block hex> <In|Out|None> <data length> <result> <data hex, or ->
// and one line per HID report crossing the adapter
//   H <w|r> <63-byte report hex>
// Commands carry no plaintext secret (secured payloads are encrypted by the session).

#include "platform/device_bus.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kxra::transport {

class CommandTrace {
public:
    explicit CommandTrace(std::string file)
        : m_file(std::move(file))
    {
    }
    // The trace named by KXRA_TRACE, or nothing when the variable is unset or empty.
    static std::unique_ptr<CommandTrace> fromEnvironment();

    void command(int route, std::span<const std::uint8_t> cdb, platform::DataDirection direction,
        std::span<const std::uint8_t> data, int result);
    void report(bool written, std::span<const std::uint8_t> report);

    const std::string& file() const { return m_file; }

private:
    void append(const std::string& line);
    std::string m_file;
};

std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace kxra::transport
