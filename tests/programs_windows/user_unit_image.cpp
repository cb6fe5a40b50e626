#include "programs_windows/user_unit_image.h"

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_volume.h"

#include <cstdint>
#include <vector>

namespace kxra::test {

namespace {

constexpr std::uint32_t kPartitionSector = 32;

bool collect(format::FatVolume& volume, const std::vector<format::FatNode>& nodes, const std::string& prefix,
    std::map<std::string, std::string>& files)
{
    for (const format::FatNode& node : nodes) {
        const std::string name = prefix + node.name;
        if (node.folder) {
            if (!collect(volume, node.children, name + "/", files))
                return false;
            continue;
        }
        std::string bytes;
        std::string error;
        if (!volume.readFile(
                node,
                [&bytes](std::span<const std::uint8_t> piece) {
                    bytes.append(piece.begin(), piece.end());
                    return true;
                },
                &error))
            return false;
        files[name] = bytes;
    }
    return true;
}

} // namespace

std::optional<std::map<std::string, std::string>> userUnitFiles(const std::filesystem::path& driveFolder)
{
    format::FatImageSink image((driveFolder / "lun0.img").string(), false);
    if (!image.isOpen())
        return std::nullopt;
    const std::uint64_t sectors = image.capacitySectors();
    if (sectors <= kPartitionSector)
        return std::nullopt;
    std::string error;
    const auto volume = format::FatVolume::open(image, kPartitionSector, sectors - kPartitionSector, &error);
    std::vector<format::FatNode> root;
    if (!volume || !volume->readTree(root, &error))
        return std::nullopt;
    std::map<std::string, std::string> files;
    if (!collect(*volume, root, "", files))
        return std::nullopt;
    return files;
}

} // namespace kxra::test
