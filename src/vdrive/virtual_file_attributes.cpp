#include "vdrive/virtual_file_attributes.h"

#include "platform/log.h"
#include "vdrive/bus_folder_variable.h"
#include "vdrive/drive_access.h"
#include "vdrive/user_volume.h"
#include "vdrive/utf8_path.h"

namespace kxra::vdrive {

namespace fs = std::filesystem;

namespace {

// The path relative to the folder when it lies inside it (not the folder itself).
std::optional<std::string> inside(const fs::path& folder, const fs::path& path)
{
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec)
        return std::nullopt;
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    return relative.generic_string();
}

} // namespace

VirtualFileAttributes::VirtualFileAttributes(platform::FileAttributes& real, fs::path busFolder)
    : m_real(real)
    , m_bus(std::move(busFolder))
{
}

bool VirtualFileAttributes::setHidden(platform::File& file, const std::string& path)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_bus, ec)) {
        const std::string serial = entry.path().filename().string();
        if (serial.empty() || serial[0] == '.')
            continue;
        const auto paths = resolveBusEntry(m_bus, serial);
        if (!paths)
            continue;
        if (const auto relative = inside(paths->volume(), pathOfUtf8(path))) {
            std::string error;
            if (markHiddenInVolume(*paths, *relative, &error))
                return true;
            KXRA_WARN() << "the virtual unit cannot keep the hidden mark:" << error.c_str();
            return false;
        }
    }
    return m_real.setHidden(file, path);
}

std::unique_ptr<platform::FileAttributes> makeFileAttributesFromEnvironment(platform::FileAttributes& real)
{
    const auto folder = virtualBusFolderFromEnvironment();
    if (!folder)
        return nullptr;
    return std::make_unique<VirtualFileAttributes>(real, *folder);
}

} // namespace kxra::vdrive
