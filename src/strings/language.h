#pragma once

// Which language the texts are shown in: Japanese when the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set and not empty starts with "ja", English otherwise.

#include "strings/string_table.h"

#include <optional>
#include <string_view>

namespace kxra::strings {

// The decision for given variable values (empty = not set).
Language languageFor(
    std::string_view language, std::string_view lcAll, std::string_view lcMessages, std::string_view lang);
// The decision for this process's environment.
Language languageFromEnvironment();

// The language in use: the override when one is set, else the environment's.
Language currentLanguage();
// Fixes the language (tests, a command-line option); nullopt returns to the environment.
void setLanguageOverride(std::optional<Language> language);

} // namespace kxra::strings
