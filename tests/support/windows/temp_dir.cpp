#include "support/temp_dir.h"

#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kxra::test {

TempDir::TempDir()
{
    // No mkdtemp on Windows: a random name, made with CreateDirectory, which fails for a
    // name that exists (so two tests never share a folder).
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (std::uint64_t(::GetCurrentProcessId()) << 32));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate
            = base / ("kxra-test-" + std::to_string(random() % 1'000'000'000));
        if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
            m_path = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace kxra::test
