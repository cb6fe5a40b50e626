#pragma once

#include "platform/file_attributes.h"

#include <string>
#include <vector>

namespace kxra::platform {

// The hidden bit as a list of the paths marked; a test may make the volume refuse it.
class FakeFileAttributes : public FileAttributes {
public:
    bool setHidden(File&, const std::string& path) override
    {
        if (m_refuse)
            return false;
        m_hidden.push_back(path);
        return true;
    }

    std::vector<std::string> m_hidden;
    bool m_refuse = false;
};

} // namespace kxra::platform
