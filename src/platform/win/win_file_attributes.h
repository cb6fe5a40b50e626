#pragma once

#include "platform/file_attributes.h"

namespace kxra::platform::win {

// The hidden attribute through the open file's handle, which every Windows file system
// keeps (FAT and NTFS alike).
class WinFileAttributes : public FileAttributes {
public:
    bool setHidden(File& file, const std::string& path) override;
};

} // namespace kxra::platform::win
