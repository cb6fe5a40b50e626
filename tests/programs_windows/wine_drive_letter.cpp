#include "programs_windows/wine_drive_letter.h"

#include <windows.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace kxra::test {

namespace {

// Wine runs Unix programs given by their path on Z: (the Unix root). Their process
// handle cannot be waited on: the caller waits for what the program does.
bool runUnix(const std::vector<std::wstring>& argv)
{
    std::wstring line;
    for (const std::wstring& argument : argv)
        line += (line.empty() ? L"" : L" ") + (L"\"" + argument + L"\"");
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info {};
    const std::wstring program = L"Z:" + argv[0];
    if (!::CreateProcessW(
            program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

// Waits up to 5 s until the Unix path exists (or, with present false, is gone).
bool waitForUnixPath(const std::wstring& path, bool present)
{
    for (int i = 0; i < 100; ++i) {
        if ((::GetFileAttributesW((L"Z:" + path).c_str()) != INVALID_FILE_ATTRIBUTES) == present)
            return true;
        ::Sleep(50);
    }
    return false;
}

std::wstring unixPath(const std::filesystem::path& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return {};
    char* name = unixName(std::filesystem::absolute(path).wstring().c_str());
    if (name == nullptr)
        return {};
    const std::wstring result = std::filesystem::path(name).wstring();
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

bool sameFolder(const std::wstring& a, const std::wstring& b)
{
    auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE h
            = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x {}, y {};
    return identity(a, x) && identity(b, y) && x.nFileIndexHigh == y.nFileIndexHigh
        && x.nFileIndexLow == y.nFileIndexLow;
}

} // namespace

WineDriveLetter::WineDriveLetter(char letter, const std::filesystem::path& folder)
{
    const char* prefix = std::getenv("WINEPREFIX");
    const std::wstring target = unixPath(folder);
    if (prefix == nullptr || target.empty())
        return;
    const std::wstring link = std::filesystem::path(prefix).wstring() + L"/dosdevices/"
        + static_cast<wchar_t>(letter | 0x20) + L":";
    m_link = std::filesystem::path(link).string();
    if (!runUnix({ L"/bin/ln", L"-sfn", target, link }) || !waitForUnixPath(link, true))
        return;
    m_valid = sameFolder(std::wstring(1, static_cast<wchar_t>(letter)) + L":\\", folder.wstring());
}

WineDriveLetter::~WineDriveLetter()
{
    const std::wstring link = std::filesystem::path(m_link).wstring();
    if (!m_link.empty() && runUnix({ L"/bin/rm", L"-f", link }))
        (void)waitForUnixPath(link, false);
}

SystemFolderProgram::SystemFolderProgram(const std::filesystem::path& program, const std::string& name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return;
    m_copy = std::filesystem::path(folder) / name;
    std::error_code error;
    m_valid = std::filesystem::copy_file(
        program, m_copy, std::filesystem::copy_options::overwrite_existing, error);
}

SystemFolderProgram::~SystemFolderProgram()
{
    std::error_code error;
    if (m_valid)
        std::filesystem::remove(m_copy, error);
}

} // namespace kxra::test
