#include "platform/win/console_text.h"

#include <windows.h>

#include <cstdlib>
#include <initializer_list>

namespace kxra::platform::win {

Utf8Console::Utf8Console()
    : m_input(::GetConsoleCP())
    , m_output(::GetConsoleOutputCP())
{
    // Without a console both are 0 and nothing is changed.
    if (m_input != 0)
        ::SetConsoleCP(CP_UTF8);
    if (m_output != 0)
        ::SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console()
{
    if (m_input != 0)
        ::SetConsoleCP(m_input);
    if (m_output != 0)
        ::SetConsoleOutputCP(m_output);
}

bool userLanguageIsJapanese()
{
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

bool systemChoosesJapanese()
{
    for (const char* name : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return false;
    }
    return userLanguageIsJapanese();
}

} // namespace kxra::platform::win
