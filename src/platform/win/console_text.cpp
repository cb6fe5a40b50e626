#include "platform/win/console_text.h"

#include <windows.h>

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

} // namespace kxra::platform::win
