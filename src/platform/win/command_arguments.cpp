#include "platform/win/command_arguments.h"

#include "platform/win/win_text.h"

#include <windows.h>

#include <shellapi.h>

namespace kxra::platform::win {

std::vector<std::string> commandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::string programNameAsStarted()
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return {};
    std::string name = count > 0 ? narrow(wide[0]) : std::string();
    ::LocalFree(wide);
    return name;
}

} // namespace kxra::platform::win
