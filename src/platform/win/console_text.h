#pragma once

// The console of a command-line program on Windows: UTF-8 in and out while the program
// runs (so that Japanese messages show as they are), the previous code pages back at its
// end; and the user's display language.

namespace kxra::platform::win {

class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned m_input = 0;
    unsigned m_output = 0;
};

// True when the user's display language is Japanese.
bool userLanguageIsJapanese();
// True when no language variable (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is set and the
// user's display language is Japanese: Windows tells the language, the variables still win.
bool systemChoosesJapanese();

} // namespace kxra::platform::win
