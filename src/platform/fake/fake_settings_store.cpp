#include "platform/fake/fake_settings_store.h"

#include <cerrno>
#include <cstdlib>

namespace kxra::platform {

std::optional<std::string> FakeSettingsStore::raw(const std::string& section, const std::string& key) const
{
    auto group = m_values.find(section);
    if (group == m_values.end())
        return std::nullopt;
    auto value = group->second.find(key);
    if (value == group->second.end())
        return std::nullopt;
    return value->second;
}

bool FakeSettingsStore::put(const std::string& section, const std::string& key, std::string value)
{
    if (m_failWrites || section.empty() || key.empty())
        return false;
    m_values[section][key] = std::move(value);
    return true;
}

std::optional<std::string> FakeSettingsStore::readString(const std::string& section, const std::string& key)
{
    return raw(section, key);
}

std::optional<long long> FakeSettingsStore::readInt(const std::string& section, const std::string& key)
{
    auto text = raw(section, key);
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<std::vector<unsigned char>> FakeSettingsStore::readBytes(
    const std::string& section, const std::string& key)
{
    auto text = raw(section, key);
    if (!text)
        return std::nullopt;
    return std::vector<unsigned char>(text->begin(), text->end());
}

bool FakeSettingsStore::writeString(
    const std::string& section, const std::string& key, const std::string& value)
{
    return put(section, key, value);
}

bool FakeSettingsStore::writeInt(const std::string& section, const std::string& key, long long value)
{
    return put(section, key, std::to_string(value));
}

bool FakeSettingsStore::writeBytes(
    const std::string& section, const std::string& key, const std::vector<unsigned char>& value)
{
    return put(section, key, std::string(value.begin(), value.end()));
}

bool FakeSettingsStore::removeSection(const std::string& section)
{
    if (m_failWrites)
        return false;
    m_values.erase(section);
    return true;
}

bool FakeSettingsStore::removeKey(const std::string& section, const std::string& key)
{
    if (m_failWrites)
        return false;
    auto group = m_values.find(section);
    if (group != m_values.end()) {
        group->second.erase(key);
        if (group->second.empty())
            m_values.erase(group);
    }
    return true;
}

std::vector<std::string> FakeSettingsStore::sections()
{
    std::vector<std::string> names;
    for (const auto& [name, keys] : m_values)
        names.push_back(name);
    return names;
}

} // namespace kxra::platform
