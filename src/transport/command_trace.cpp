#include "transport/command_trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kxra::transport {

std::string toHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

CommandTrace::CommandTrace(std::string file)
    : m_file(std::move(file))
{
    // Only a regular file: a FIFO put in the file's place must not hang the program.
    platform::FileOpen how;
    how.access = platform::FileOpen::Access::Write;
    how.create = platform::FileOpen::Create::IfMissing;
    how.append = true;
    how.noLink = true;
    how.regularOnly = true;
    int error = 0;
    m_out = platform::File::open(m_file, how, &error);
    if (!m_out.valid()) {
        m_error = error == platform::kFileNotRegular ? "it is not a regular file"
            : error == ELOOP                         ? "it is a symbolic link"
                                                     : std::strerror(error);
        return;
    }
    // An existing file that others may read would hand them page 1's verifier: it is
    // made private, or refused.
    if (const int tightened = m_out.makePrivate(); tightened != 0) {
        m_error
            = std::string("others may read it and it cannot be made private: ") + std::strerror(-tightened);
        m_out = platform::File {};
    }
}

CommandTrace::~CommandTrace() = default;

std::unique_ptr<CommandTrace> CommandTrace::fromEnvironment(std::string* error)
{
    const char* file = std::getenv("KXRA_TRACE");
    if (file == nullptr || *file == 0)
        return nullptr;
    auto trace = std::make_unique<CommandTrace>(file);
    if (!trace->error().empty()) {
        if (error != nullptr)
            *error = "the trace file " + trace->file() + " (KXRA_TRACE) cannot be opened: " + trace->error();
        return nullptr;
    }
    return trace;
}

void CommandTrace::command(int route, std::span<const std::uint8_t> cdb, platform::DataDirection direction,
    std::span<const std::uint8_t> data, int result)
{
    const char* dir = direction == platform::DataDirection::In ? "In"
        : direction == platform::DataDirection::Out            ? "Out"
                                                               : "None";
    std::string line = "C " + std::to_string(route) + " " + toHex(cdb) + " " + dir + " "
        + std::to_string(data.size()) + " " + std::to_string(result) + " "
        + (data.empty() ? std::string("-") : toHex(data));
    append(line);
}

void CommandTrace::report(bool written, std::span<const std::uint8_t> report)
{
    append(std::string("H ") + (written ? "w " : "r ") + toHex(report));
}

void CommandTrace::append(const std::string& line)
{
    // One write per line on a file opened for appending: lines of several processes
    // (tool, tray, kxra) sharing the file never interleave.
    (void)m_out.write(line + "\n");
}

} // namespace kxra::transport
