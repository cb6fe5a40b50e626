#pragma once

// The command trace: when KXRA_TRACE names a file, one line per vendor command
//   C <route> <command block hex> <In|Out|None> <data length> <result> <data hex, or ->
// and one line per HID report crossing the adapter
//   H <w|r> <63-byte report hex>
// Commands carry no plaintext secret (secured payloads are encrypted by the session), but
// the data of page reads is there: page 1's verifier allows guessing the password offline.
// So the file is created 0600, never through a link, and only a regular file is used.

#include "platform/device_bus.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kxra::transport {

class CommandTrace {
public:
    // Opens the file for appending (created 0600); see error() for the outcome.
    explicit CommandTrace(std::string file);
    ~CommandTrace();
    CommandTrace(const CommandTrace&) = delete;
    CommandTrace& operator=(const CommandTrace&) = delete;

    // The trace named by KXRA_TRACE: nothing when the variable is unset or empty; nothing
    // with *error set when the file cannot be opened (a link, not a regular file, no access).
    static std::unique_ptr<CommandTrace> fromEnvironment(std::string* error = nullptr);

    void command(int route, std::span<const std::uint8_t> cdb, platform::DataDirection direction,
        std::span<const std::uint8_t> data, int result);
    void report(bool written, std::span<const std::uint8_t> report);

    const std::string& file() const { return m_file; }
    // Empty when the file is open, else why it is not.
    const std::string& error() const { return m_error; }

private:
    void append(const std::string& line);
    std::string m_file;
    std::string m_error;
    platform::File m_out;
};

std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace kxra::transport
