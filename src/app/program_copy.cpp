#include "app/program_copy.h"

#include "platform/file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kxra::app {

namespace {

CopyOutcome fail(int* error, int code)
{
    if (error)
        *error = code;
    return CopyOutcome::Failed;
}

} // namespace

CopyOutcome copyProgram(const std::string& sourcePath, const std::string& target, int* error)
{
    // A running program cannot be opened for writing (Linux says ETXTBSY, Windows a
    // sharing violation, EBUSY here); opening it without truncating it changes nothing
    // when it is not running.
    int openError = 0;
    platform::FileOpen probe;
    probe.access = platform::FileOpen::Access::Write;
    probe.noLink = true;
    if (!platform::File::open(target, probe, &openError).valid()
        && (openError == ETXTBSY || openError == EBUSY))
        return CopyOutcome::InUse;

    platform::File source = platform::File::open(sourcePath, platform::FileOpen {}, &openError);
    if (!source.valid())
        return fail(error, openError);
    std::string temporary;
    platform::File copy = platform::File::createUnique(target + ".", &temporary, &openError);
    if (!copy.valid())
        return fail(error, openError);

    int code = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const long long got = source.readSome(buffer);
        if (got < 0) {
            code = static_cast<int>(-got);
            break;
        }
        if (got == 0)
            break;
        if (const int written
            = copy.write(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
            written != 0) {
            code = -written; // ENOSPC on a full disk
            break;
        }
    }
    if (code == 0)
        code = -copy.makeExecutable();
    if (code == 0)
        code = -copy.sync();
    if (const int closed = copy.close(); closed != 0 && code == 0)
        code = -closed;
    std::error_code renamed;
    if (code == 0) {
        std::filesystem::rename(temporary, target, renamed);
        code = renamed.value();
    }
    if (code != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return fail(error, code);
    }
    return CopyOutcome::Copied;
}

std::string ownExecutablePath()
{
    return platform::ownExecutablePath();
}

} // namespace kxra::app
