#pragma once

#include "platform/file.h"

#include <string>

namespace kxra::platform {

// The DOS attributes of a file on the volume it lives on. A FAT volume keeps a hidden
// bit per entry; other file systems have no such bit and answer false.
class FileAttributes {
public:
    virtual ~FileAttributes() = default;
    // Marks the file (or folder) at path, open as file, as hidden; true when the volume took it.
    virtual bool setHidden(File& file, const std::string& path) = 0;
};

} // namespace kxra::platform
