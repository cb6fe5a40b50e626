#include "transport/command_trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // O_NONBLOCK: a FIFO put in the file's place must not hang the program at the open.
    m_fd.reset(
        ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!m_fd.valid()) {
        const int error = errno;
        m_error = error == ELOOP ? "it is a symbolic link" : std::strerror(error);
        return;
    }
    struct stat info { };
    if (::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = "it is not a regular file";
        m_fd.reset();
        return;
    }
    // An existing file that others may read would hand them page 1's verifier: it is
    // made private, or refused.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(m_fd.get(), S_IRUSR | S_IWUSR) != 0) {
        m_error = std::string("others may read it and it cannot be made private: ") + std::strerror(errno);
        m_fd.reset();
        return;
    }
    ::fcntl(m_fd.get(), F_SETFL, O_WRONLY | O_APPEND);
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
    if (!m_fd.valid())
        return;
    // One write per line on an O_APPEND descriptor: lines of several processes (tool,
    // tray, kxra) sharing the file never interleave.
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace kxra::transport
