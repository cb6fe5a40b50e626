// Stands in for the system's FORMAT.COM in tests: appends its command line (UTF-8, one
// line) to the file named by KXRA_FORMAT_RECORD and ends with the exit code in
// KXRA_FORMAT_EXIT (default 0). It formats nothing.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring variable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

} // namespace

int main()
{
    const std::wstring record = variable(L"KXRA_FORMAT_RECORD");
    if (!record.empty()) {
        const std::wstring line = ::GetCommandLineW();
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
        if (bytes > 1)
            ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, text.data(), bytes, nullptr, nullptr);
        if (FILE* out = _wfopen(record.c_str(), L"ab")) {
            std::fprintf(out, "%s\n", text.c_str());
            std::fclose(out);
        }
    }
    const std::wstring code = variable(L"KXRA_FORMAT_EXIT");
    return code.empty() ? 0 : std::wcstol(code.c_str(), nullptr, 10);
}
