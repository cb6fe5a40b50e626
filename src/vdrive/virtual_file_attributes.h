#pragma once

// The hidden bit on the volumes of the virtual bus. A virtual user unit's volume is a
// folder (DIR/volume) that keeps no FAT attributes, so a mark there is recorded for
// the drive and written into its image when the volume goes back (user_volume.h).
// Every other path goes to the real file system's attributes.

#include "platform/file_attributes.h"

#include <filesystem>
#include <memory>

namespace kxra::vdrive {

class VirtualFileAttributes : public platform::FileAttributes {
public:
    VirtualFileAttributes(platform::FileAttributes& real, std::filesystem::path busFolder);
    bool setHidden(platform::File& file, const std::string& path) override;

private:
    platform::FileAttributes& m_real;
    std::filesystem::path m_bus;
};

// The virtual bus's attributes over real when KXRA_VBUS names a bus, else nothing.
std::unique_ptr<platform::FileAttributes> makeFileAttributesFromEnvironment(platform::FileAttributes& real);

} // namespace kxra::vdrive
