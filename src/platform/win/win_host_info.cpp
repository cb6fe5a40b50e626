#include "platform/win/win_host_info.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

namespace kxra::platform::win {

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using NativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);

// Functions found at run time, as on systems that may lack them.
template <typename Function> Function systemFunction(const wchar_t* library, const char* name)
{
    const HMODULE module = ::GetModuleHandleW(library);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace

std::string WinHostInfo::computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size))
        return {};
    return narrow(std::wstring_view(name, size)).substr(0, 15);
}

std::string WinHostInfo::userName()
{
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!::GetUserNameW(name, &size) || size == 0)
        return {};
    return narrow(std::wstring_view(name, size - 1)); // the size counts the terminator
}

int WinHostInfo::mayUseRawScsi(bool& isPrivileged)
{
    isPrivileged = false;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw))
        return 2;
    const UniqueHandle token(raw);
    HANDLE duplicate = nullptr;
    if (!::DuplicateTokenEx(
            token.get(), TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation, &duplicate))
        return 3;
    const UniqueHandle identification(duplicate);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(
            &nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return 4;
    BOOL member = FALSE;
    const BOOL answered = ::CheckTokenMembership(identification.get(), administrators, &member);
    ::FreeSid(administrators);
    if (!answered)
        return 4;
    isPrivileged = member != FALSE;
    return 0;
}

bool WinHostInfo::is64BitMachine()
{
    const auto native = systemFunction<NativeSystemInfoFunction>(L"kernel32.dll", "GetNativeSystemInfo");
    if (native == nullptr)
        return false;
    SYSTEM_INFO info {};
    native(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

std::optional<WindowsVersion> systemVersionRecord()
{
    const auto rtlGetVersion = systemFunction<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
    if (rtlGetVersion == nullptr)
        return std::nullopt;
    OSVERSIONINFOEXW info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion(&info) != 0)
        return std::nullopt;
    WindowsVersion version;
    version.platformId = info.dwPlatformId;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.servicePackText = narrow(info.szCSDVersion);
    version.servicePackMajor = info.wServicePackMajor;
    version.productType = info.wProductType;
    const auto native = systemFunction<NativeSystemInfoFunction>(L"kernel32.dll", "GetNativeSystemInfo");
    version.nativeInfo = native != nullptr;
    if (native != nullptr) {
        SYSTEM_INFO system {};
        native(&system);
        version.nativeArchitecture = system.wProcessorArchitecture;
    }
    return version;
}

WindowsVersion versionForUnmanifestedProgram(WindowsVersion version)
{
    if (version.major > 6 || (version.major == 6 && version.minor > 2)) {
        version.major = 6;
        version.minor = 2;
        version.build = 9200;
    }
    return version;
}

std::optional<WindowsVersion> WinHostInfo::windowsVersion()
{
    auto version = systemVersionRecord();
    if (version)
        return versionForUnmanifestedProgram(*version);
    return version;
}

} // namespace kxra::platform::win
