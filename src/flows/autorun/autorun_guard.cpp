#include "flows/autorun/autorun_guard.h"

#include "platform/file.h"
#include "platform/log.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kxra::flows {

namespace {

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWithIgnoringCase(std::span<const std::uint8_t> data, std::size_t at, const char* word)
{
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= data.size())
            return false;
        unsigned char c = data[at + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

bool equalIgnoringAsciiCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The root's entry whose name is AUTORUN.INF in any case; nothing when there is none.
std::optional<std::string> findAutorunEntry(const std::string& root)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        std::string name = entry.path().filename().string();
        if (equalIgnoringAsciiCase(name, "AUTORUN.INF"))
            return name;
    }
    return std::nullopt;
}

// Opens the entry for reading as a regular file without following links or blocking
// on a pipe; none when it cannot be read (the placeholder of a notice is locked).
platform::File openForScan(const std::string& path)
{
    platform::FileOpen how;
    how.noLink = true;
    how.regularOnly = true;
    platform::File file = platform::File::open(path, how);
    if (file.valid() && file.tryLock(platform::FileLockKind::Shared) != 0)
        return platform::File();
    return file;
}

} // namespace

int CountOffendingAutorunLines(std::span<const std::uint8_t> data)
{
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < data.size() && isBlank(data[at]))
            ++at;
        if (at >= data.size())
            break;
        if (!startsWithIgnoringCase(data, at, "[AUTORUN]") && !startsWithIgnoringCase(data, at, "ICON")
            && !startsWithIgnoringCase(data, at, "LABEL"))
            ++count;
        while (at < data.size() && data[at] != '\r')
            ++at;
    }
    return count;
}

int CheckAutorunInf(const std::string& root, AutorunNotice& notice, platform::FileAttributes& attributes)
{
    const auto name = findAutorunEntry(root);
    if (!name)
        return 0;
    const std::string path = root + "/" + *name;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || std::filesystem::is_directory(status))
        return 0;

    // 240 bytes and a terminating zero, as the notice shows them.
    std::array<std::uint8_t, kAutorunScanBytes + 1> buffer {};
    std::size_t got = 0;
    {
        platform::File file = openForScan(path);
        if (!file.valid())
            return -1;
        const long long n = file.read(std::span<std::uint8_t>(buffer.data(), kAutorunScanBytes));
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    const int offending = CountOffendingAutorunLines(std::span<const std::uint8_t>(buffer.data(), got));
    if (offending == 0)
        return 0;

    KXRA_LOG() << "AUTORUN.INF with" << offending << "offending lines removed from" << root.c_str();
    if (!std::filesystem::remove(path, error))
        KXRA_WARN() << "AUTORUN.INF cannot be removed" << error.value();
    // The placeholder keeps the name taken, hidden, locked against every reader, while
    // the person reads the notice.
    platform::FileOpen create;
    create.access = platform::FileOpen::Access::Write;
    create.create = platform::FileOpen::Create::New;
    create.noLink = true;
    int createError = 0;
    platform::File placeholder = platform::File::open(path, create, &createError);
    if (placeholder.valid()) {
        (void)placeholder.tryLock(platform::FileLockKind::Exclusive);
        attributes.setHidden(placeholder, path);
    } else {
        KXRA_WARN() << "the AUTORUN.INF placeholder cannot be created" << createError;
    }

    const char* text = reinterpret_cast<const char*>(buffer.data());
    notice.show(std::string(text)); // up to the first zero, like the dialog's text

    if (placeholder.valid()) {
        (void)placeholder.close();
        if (!std::filesystem::remove(path, error))
            KXRA_WARN() << "the AUTORUN.INF placeholder cannot be removed" << error.value();
    }
    return offending;
}

} // namespace kxra::flows
