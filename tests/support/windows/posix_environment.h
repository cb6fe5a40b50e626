#pragma once

// setenv and unsetenv for the shared tests that set a variable for the code under test,
// as the Windows C runtime has them (_wputenv_s changes the process's environment too).
// A path's c_str() is wide on Windows, so the value may come either way.

#include <cstdlib>
#include <string>

inline int setenv(const char* name, const wchar_t* value, int /*overwrite*/)
{
    return _wputenv_s(std::wstring(name, name + std::char_traits<char>::length(name)).c_str(), value);
}

inline int setenv(const char* name, const char* value, int /*overwrite*/)
{
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}
