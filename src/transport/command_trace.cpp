#include "transport/command_trace.h"

#include <cstdio>
#include <cstdlib>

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

std::unique_ptr<CommandTrace> CommandTrace::fromEnvironment()
{
    const char* file = std::getenv("KXRA_TRACE");
    if (file == nullptr || *file == 0)
        return nullptr;
    return std::make_unique<CommandTrace>(file);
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
    // Opened per line so that several processes (tool, tray, kxra) can share one file.
    if (FILE* f = std::fopen(m_file.c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

} // namespace kxra::transport
