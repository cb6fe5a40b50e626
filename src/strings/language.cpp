#include "strings/language.h"

#include <atomic>
#include <cstdlib>

namespace kxra::strings {

namespace {
// -1: follow the environment; otherwise a Language.
std::atomic<int> g_override { -1 };

std::string_view env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}
} // namespace

Language languageFor(
    std::string_view language, std::string_view lcAll, std::string_view lcMessages, std::string_view lang)
{
    for (std::string_view value : { language, lcAll, lcMessages, lang }) {
        if (!value.empty()) {
            return value.starts_with("ja") ? Language::Japanese : Language::English;
        }
    }
    return Language::English;
}

Language languageFromEnvironment()
{
    return languageFor(env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

Language currentLanguage()
{
    const int forced = g_override.load();
    return forced < 0 ? languageFromEnvironment() : static_cast<Language>(forced);
}

void setLanguageOverride(std::optional<Language> language)
{
    g_override.store(language ? static_cast<int>(*language) : -1);
}

} // namespace kxra::strings
