#include "format/fat/fat_layout.h"

namespace kxra::format {

namespace {

constexpr uint32_t kRootEntries = 512;
constexpr uint32_t kDirEntriesPerSector = kFatSectorBytes / 32;
constexpr uint32_t kFloppySectors = 2'880;
// Cluster-count limits of the FAT types: FAT12 below 4,085 clusters, FAT16 below 65,525.
constexpr uint32_t kFat12MaxClusters = 4'084;
constexpr uint32_t kFat16MinClusters = 4'085;
constexpr uint32_t kFat16MaxClusters = 65'524;
constexpr uint32_t kFat32MinClusters = 65'525;
constexpr uint32_t kFat32MaxClusters = 0x0FFF'FFF5;

uint32_t log2Of(uint32_t powerOfTwo)
{
    uint32_t shift = 0;
    while ((1u << shift) < powerOfTwo)
        ++shift;
    return shift;
}

// The smallest power of two not below ceil(sectors / limit), at most 128.
uint8_t clusterSizeFor(uint32_t sectors, uint32_t limit)
{
    const uint32_t needed = (sectors + limit - 1) / limit;
    uint32_t size = 1;
    while (size < needed && size < 128)
        size <<= 1;
    return static_cast<uint8_t>(size);
}

uint8_t fat32ClusterSize(uint32_t sectors)
{
    if (sectors < 131'072)
        return 1;
    if (sectors < 262'144)
        return 2;
    if (sectors < 524'288)
        return 4;
    if (sectors < 16'777'216)
        return 8;
    if (sectors < 33'554'432)
        return 16;
    if (sectors < 67'108'864)
        return 32;
    return 64; // 32 GiB and more
}

// Cylinder packed into the sector byte's top two bits and the cylinder byte.
void packChs(std::array<uint8_t, 3>& chs, uint32_t head, uint32_t sector, uint32_t cylinder)
{
    chs[0] = static_cast<uint8_t>(head);
    chs[1] = static_cast<uint8_t>((sector & 0x3F) | (((cylinder >> 8) & 0x3) << 6));
    chs[2] = static_cast<uint8_t>(cylinder & 0xFF);
}

void setEndChs(FatLayout& l)
{
    if (l.type != FatType::Fat32) {
        const uint32_t lastCylinder = l.cylinders > 0 ? l.cylinders - 1 : 0;
        packChs(l.chsEnd, l.heads - 1u, 32, lastCylinder);
        return;
    }
    const uint32_t perCylinder = 32u * l.heads;
    uint32_t q = l.unitSectors / perCylinder;
    const uint32_t r = l.unitSectors % perCylinder;
    uint32_t head = r / 32;
    uint32_t sector = r % 32 == 0 ? 32 : r % 32;
    if (r == 0) {
        head = l.heads - 1u;
        sector = 32;
        q = q > 0 ? q - 1 : 0;
    }
    packChs(l.chsEnd, head, sector, q);
}

} // namespace

std::array<char, 11> fatBootLabel(std::string_view label)
{
    std::array<char, 11> out;
    out.fill(' ');
    for (size_t i = 0; i < out.size() && i < label.size(); ++i) {
        const char c = label[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

bool fatLabelMakesRootEntry(std::string_view label)
{
    if (label.empty() || label == "UNKNOW_X")
        return false;
    // A label of spaces only would make a volume entry with a blank name.
    const auto cut = fatBootLabel(label);
    for (char c : cut)
        if (c != ' ')
            return true;
    return false;
}

uint32_t fatVolumeSerialFromTime(uint32_t seconds)
{
    uint32_t state = seconds;
    uint32_t serial = 0;
    for (int i = 0; i < 4; ++i) {
        state = state * 214'013u + 2'531'011u;
        const uint32_t r = (state >> 16) & 0x7FFF;
        serial |= (r * 255u / 32'767u) << (8 * i);
    }
    return serial;
}

int computeFatLayout(const FatLayoutRequest& request, FatLayout& out)
{
    FatLayout l;
    l.unitSectors = request.unitSectors;
    l.partitionTable = request.partitionTable;
    if (l.unitSectors == 0)
        return kFatBadUnitSize;

    if (l.unitSectors >= kFat32MinUnitSectors)
        l.type = FatType::Fat32;
    else if (l.unitSectors < kFat16MinUnitSectors)
        l.type = FatType::Fat12;
    else
        l.type = FatType::Fat16;

    l.fsStart = l.partitionTable ? kFatPartitionStart : 0;
    if (l.unitSectors <= l.fsStart)
        return kFatBadUnitSize;
    l.fsSectors = l.unitSectors - l.fsStart;

    l.sectorsPerTrack = 32;
    l.heads = l.unitSectors > 65'536 ? 16 : 2;
    l.cylinders = l.unitSectors / 32 / l.heads;
    // Hidden sectors count what precedes the file system on the unit: the partition start.
    l.hiddenSectors = l.fsStart;
    l.volumeSerial = request.volumeSerial;
    l.bootLabel = fatBootLabel(request.label);
    l.rootLabelEntry = fatLabelMakesRootEntry(request.label);
    // Without a label the boot sector says so the way FAT readers expect: a blank label
    // field is refused by fsck.fat as invalid.
    if (!l.rootLabelEntry)
        l.bootLabel = { 'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' ' };
    l.media = 0xF8;
    l.fatCount = 2;

    const uint32_t sectors = l.fsSectors;
    if (l.type == FatType::Fat32) {
        l.partitionType = 0x0C;
        l.sectorsPerCluster = fat32ClusterSize(sectors);
        const uint32_t c = sectors >> log2Of(l.sectorsPerCluster);
        l.sectorsPerFat = (c + 129) / 128;
        l.reservedSectors = static_cast<uint16_t>(16 - (((6 + l.sectorsPerFat) * 2) % 4));
        l.rootEntries = 0;
        l.totalSectors16 = 0;
        l.totalSectors32 = sectors;
        l.rootSectors = l.sectorsPerCluster;
    } else {
        const bool fat12 = l.type == FatType::Fat12;
        l.partitionType = fat12 ? 0x01 : 0x0E;
        l.sectorsPerCluster = clusterSizeFor(sectors, fat12 ? 4'085 : 65'525);
        const uint32_t c = sectors >> log2Of(l.sectorsPerCluster);
        l.sectorsPerFat = fat12 ? ((c + 2) * 3 + 1023) / 1024 : (c + 257) / 256;
        l.rootEntries = kRootEntries;
        l.rootSectors = kRootEntries / kDirEntriesPerSector;
        l.reservedSectors = static_cast<uint16_t>(9 - ((l.rootSectors + 2 * l.sectorsPerFat + 1) % 8));
        // The 16-bit field holds at most 65,535: a unit of exactly 65,536 sectors without a
        // partition table needs the 32-bit field as well.
        const bool wide = !fat12 && (l.unitSectors > 65'536 || sectors > 0xFFFF);
        l.totalSectors16 = wide ? 0 : static_cast<uint16_t>(sectors);
        l.totalSectors32 = wide ? sectors : 0;
        if (fat12 && !l.partitionTable && l.unitSectors == kFloppySectors) {
            l.media = 0xF0;
            l.sectorsPerTrack = 18;
            l.heads = 2;
            l.hiddenSectors = 0;
        }
    }

    packChs(l.chsStart, 1, 1, 0);
    setEndChs(l);

    // The structures must fit, with at least one data cluster (FAT32's root directory
    // lives in the first one).
    const uint64_t overhead = uint64_t(l.reservedSectors) + uint64_t(l.fatCount) * l.sectorsPerFat
        + (l.type == FatType::Fat32 ? 0 : l.rootSectors);
    if (overhead + l.sectorsPerCluster > sectors)
        return kFatBadUnitSize;
    l.clusterCount = static_cast<uint32_t>((sectors - overhead) / l.sectorsPerCluster);

    // The type a reader infers from the cluster count must be the one written, and the
    // FAT must have an entry for every cluster.
    bool countFits = false;
    switch (l.type) {
    case FatType::Fat12:
        countFits = l.clusterCount <= kFat12MaxClusters;
        break;
    case FatType::Fat16:
        countFits = l.clusterCount >= kFat16MinClusters && l.clusterCount <= kFat16MaxClusters;
        break;
    case FatType::Fat32:
        countFits = l.clusterCount >= kFat32MinClusters && l.clusterCount <= kFat32MaxClusters;
        break;
    }
    const uint64_t fatEntries = uint64_t(l.sectorsPerFat) * kFatSectorBytes * 8 / uint64_t(l.fatBits());
    if (!countFits || fatEntries < uint64_t(l.clusterCount) + 2)
        return kFatBadUnitSize;

    out = l;
    return kFatOk;
}

} // namespace kxra::format
