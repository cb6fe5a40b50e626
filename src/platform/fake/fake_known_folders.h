#pragma once

#include "platform/known_folders.h"

#include <map>

namespace kxra::platform {

// Folders under a test's temporary root: <root>/appdata, <root>/autostart, <root>/Desktop,
// <root>/programs, <root>/runtime (created on first use). A folder can be made unknown.
class FakeSpecialFolders : public SpecialFolders {
public:
    explicit FakeSpecialFolders(std::string root)
        : m_root(std::move(root))
    {
    }
    std::optional<std::string> path(SpecialFolder folder) override;

    void set(SpecialFolder folder, std::optional<std::string> path) { m_overrides[folder] = std::move(path); }

private:
    std::string m_root;
    std::map<SpecialFolder, std::optional<std::string>> m_overrides;
};

} // namespace kxra::platform
