// The outside judges of a FAT image under Wine: fsck.fat and mtools are the host's own
// programs, which Wine starts like any other; the image's Windows path is handed to them
// as the host's path. Outside Wine there are no such judges and a run says 127.

#include "support/fat_tools.h"

#include "platform/captured_run.h"
#include "platform/file.h"
#include "platform/win/win_text.h"
#include "support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace kxra::test {

namespace {

using UnixName = char*(__cdecl*)(const wchar_t*);

// The host's path of a Windows path, through Wine's own conversion; "" outside Wine.
std::string hostPath(const std::string& windowsPath)
{
    static const auto convert = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return {};
    char* unix = convert(platform::win::widen(windowsPath).c_str());
    if (unix == nullptr)
        return {};
    std::string path(unix);
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return path;
}

bool looksLikeWindowsPath(const std::string& text)
{
    return text.size() > 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':'
        && (text[2] == '\\' || text[2] == '/');
}

// An argument that names a file is given as the host names it; mtools' "image@@offset"
// keeps its offset.
std::string hostArgument(const std::string& argument)
{
    if (!looksLikeWindowsPath(argument))
        return argument;
    const std::size_t at = argument.find("@@");
    const std::string host = hostPath(argument.substr(0, at));
    return host.empty() ? argument : host + (at == std::string::npos ? "" : argument.substr(at));
}

std::string textOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

ToolRun runTool(const std::vector<std::string>& argv)
{
    if (argv.empty() || hostPath("C:\\").empty())
        return { 127, "no host tools outside Wine" };
    // Wine gives a host program neither its own name as argv[0] (mtools chooses its
    // command by it) nor its end or exit code back: the host's shell starts the tool by
    // name, its arguments as the shell's own (never parsed), writes the output to a file
    // and the code to a second one, which it names last, when all is written.
    const TempDir dir;
    const std::string output = (dir / "output").string(), code = (dir / "code").string();
    platform::CapturedRunRequest request;
    request.argv = { "Z:\\bin\\sh", "-c",
        "o=$1 c=$2; shift 2; \"$@\" >\"$o\" 2>&1; echo $? >\"$c.part\"; mv \"$c.part\" \"$c\"", "sh",
        hostPath(output), hostPath(code) };
    for (const std::string& argument : argv)
        request.argv.push_back(hostArgument(argument));
    request.environment = { "MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null", "LC_ALL=C.UTF-8",
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin" };
    if (!platform::runCaptured(request).started)
        return { 127, "the host's shell did not start" };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(code) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!std::filesystem::exists(code))
        return { -1, argv[0] + " did not end within two minutes" };
    return { std::atoi(textOf(code).c_str()), textOf(output) };
}

bool extractPartition(const std::string& image, off_t byteOffset, const std::string& target)
{
    platform::FileOpen reading;
    platform::File in = platform::File::open(image, reading);
    platform::FileOpen writing;
    writing.access = platform::FileOpen::Access::ReadWrite;
    writing.create = platform::FileOpen::Create::Truncate;
    platform::File out = platform::File::open(target, writing);
    const auto size = in.valid() ? in.size() : std::nullopt;
    const auto start = static_cast<std::uint64_t>(byteOffset);
    if (!out.valid() || !size || *size < start || out.resize(*size - start) != 0)
        return false;
    std::vector<std::uint8_t> buffer(1 << 20);
    // Only the image's data is copied, so the copy stays as sparse as the image.
    for (std::uint64_t pos = start; pos < *size;) {
        const auto data = in.nextData(pos);
        if (!data)
            break;
        for (std::uint64_t at = std::max(data->first, start); at < data->second;) {
            const auto want
                = static_cast<std::size_t>(std::min<std::uint64_t>(data->second - at, buffer.size()));
            const long long n = in.readAt(at, std::span(buffer.data(), want));
            if (n <= 0)
                return false;
            // Zeros stay holes of the copy (Wine may show a hole as data).
            const std::span<const std::uint8_t> read(buffer.data(), static_cast<std::size_t>(n));
            if (std::any_of(read.begin(), read.end(), [](std::uint8_t b) { return b != 0; })
                && out.writeAt(at - start, read) != n)
                return false;
            at += static_cast<std::uint64_t>(n);
        }
        pos = data->second;
    }
    return true;
}

} // namespace kxra::test
