#pragma once

#include "platform/file_attributes.h"

namespace kxra::platform {

// The hidden bit through the vfat driver's FAT_IOCTL_GET/SET_ATTRIBUTES. Any other
// file system (a plain folder, FUSE) refuses the ioctl: nothing is marked.
class FatFileAttributes : public FileAttributes {
public:
    bool setHidden(File& file, const std::string& path) override;
};

} // namespace kxra::platform
