#include "format/fat/fat_volume.h"

#include "format/fat/fat_names.h"
#include "format/fat/fat_sectors.h"
#include "format/fat/fat_writer.h"

#include <algorithm>
#include <cstring>

namespace kxra::format {

namespace {

// A FAT this large belongs to a unit of terabytes; the emulator does not hold one in memory.
constexpr uint64_t kMaxFatBytes = 128ull << 20;
// Deeper than any path a host can name.
constexpr int kMaxDepth = 256;

uint32_t get16(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8);
}

uint32_t get32(const uint8_t* p)
{
    return get16(p) | (get16(p + 2) << 16);
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// A name a host can make a file or folder of: what FAT itself refuses in every name.
bool hostCanTake(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return std::none_of(
        name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == u'/' || c == u'\\'; });
}

std::u16string shortNameUnits(const FatShortName& name, uint8_t caseFlags)
{
    return utf16OfUtf8(fatShortNameText(name, caseFlags)).value_or(u"");
}

struct LongNameState {
    std::u16string units;
    std::size_t expect = 0; // the piece that must come next; 0: none collected
    uint8_t checksum = 0;
    void reset() { expect = 0; }
};

void collect(LongNameState& s, const FatRawEntry& raw)
{
    const FatLongNamePiece piece = decodeLongNamePiece(raw);
    if (piece.last && piece.index >= 1 && piece.index <= 20) {
        s.units.assign(piece.index * kFatLongNamePieceUnits, u'\0');
        s.checksum = piece.checksum;
    } else if (s.expect < 2 || piece.index != s.expect - 1 || piece.checksum != s.checksum) {
        s.reset(); // a piece out of order: the short name stands alone
        return;
    }
    std::copy(
        piece.units.begin(), piece.units.end(), s.units.begin() + (piece.index - 1) * kFatLongNamePieceUnits);
    s.expect = piece.index;
}

} // namespace

FatVolume::FatVolume(FatSectorSink& sink, uint32_t firstSector)
    : m_sink(sink)
    , m_firstSector(firstSector)
{
}

std::unique_ptr<FatVolume> FatVolume::open(
    FatSectorSink& sink, uint32_t firstSector, uint64_t sectors, std::string* error)
{
    auto refuse = [error](const std::string& why) {
        fail(error, why);
        return std::unique_ptr<FatVolume>();
    };
    FatSector boot {};
    if (sink.readSectors(firstSector, 1, boot.data()) != 0)
        return refuse("its boot sector cannot be read");
    const uint8_t* b = boot.data();
    const uint32_t spc = b[13];
    const uint32_t reserved = get16(b + 14), fats = b[16], rootEntries = get16(b + 17);
    const uint64_t total = get16(b + 19) != 0 ? get16(b + 19) : get32(b + 32);
    const uint32_t spf16 = get16(b + 22);
    const uint32_t spf = spf16 != 0 ? spf16 : get32(b + 36);
    const bool fat32 = spf16 == 0;
    if (b[510] != 0x55 || b[511] != 0xAA || get16(b + 11) != kFatSectorBytes || spc == 0
        || (spc & (spc - 1)) != 0 || reserved == 0 || fats == 0 || fats > 4 || spf == 0
        || fat32 != (rootEntries == 0))
        return refuse("it holds no FAT file system of 512-byte sectors");
    if (total > sectors)
        return refuse("its file system claims more sectors than its partition has");
    const uint32_t rootSectors = (rootEntries * kFatEntryBytes + kFatSectorBytes - 1) / kFatSectorBytes;
    const uint64_t dataStart = uint64_t(reserved) + uint64_t(fats) * spf + rootSectors;
    if (dataStart >= total)
        return refuse("its file system has no room for data");
    const uint64_t clusters = (total - dataStart) / spc;
    FatType type = FatType::Fat32;
    if (!fat32)
        type = clusters < 4'085 ? FatType::Fat12 : FatType::Fat16;
    const uint64_t limit = type == FatType::Fat12 ? 0xFF4 : type == FatType::Fat16 ? 0xFFF4 : 0x0FFF'FFF5;
    const uint64_t fatBytes = uint64_t(spf) * kFatSectorBytes;
    if (clusters == 0 || clusters > limit || (clusters + 2) * static_cast<int>(type) > fatBytes * 8)
        return refuse("its file allocation table does not fit its clusters");
    if (fatBytes > kMaxFatBytes)
        return refuse("its file allocation table is larger than the emulator keeps in memory");

    std::unique_ptr<FatVolume> v(new FatVolume(sink, firstSector));
    v->m_type = type;
    v->m_sectorsPerCluster = spc;
    v->m_reservedSectors = reserved;
    v->m_fatCount = fats;
    v->m_sectorsPerFat = spf;
    v->m_rootEntries = rootEntries;
    v->m_rootSectors = rootSectors;
    v->m_dataStart = static_cast<uint32_t>(dataStart);
    v->m_clusterCount = static_cast<uint32_t>(clusters);
    if (fat32) {
        v->m_rootCluster = get32(b + 44);
        const uint32_t fsInfo = get16(b + 48);
        v->m_fsInfoSector = fsInfo != 0 && fsInfo < reserved ? fsInfo : 0;
        if (!v->validCluster(v->m_rootCluster))
            return refuse("its root folder lies outside its clusters");
    }
    v->m_fat.resize(static_cast<std::size_t>(fatBytes));
    if (!v->transfer(false, reserved, spf, v->m_fat.data()))
        return refuse("its file allocation table cannot be read");
    return v;
}

uint32_t FatVolume::entry(uint32_t cluster) const
{
    switch (m_type) {
    case FatType::Fat12: {
        const std::size_t at = cluster + cluster / 2;
        const uint32_t pair = get16(m_fat.data() + at);
        return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::Fat16:
        return get16(m_fat.data() + 2 * std::size_t(cluster));
    case FatType::Fat32:
        break;
    }
    return get32(m_fat.data() + 4 * std::size_t(cluster)) & 0x0FFF'FFFF;
}

void FatVolume::setEntry(std::vector<uint8_t>& table, uint32_t cluster, uint32_t value) const
{
    uint8_t* p = nullptr;
    switch (m_type) {
    case FatType::Fat12: {
        value &= 0xFFF;
        p = table.data() + cluster + cluster / 2;
        const uint32_t pair = get16(p);
        const uint32_t packed
            = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
        p[0] = static_cast<uint8_t>(packed);
        p[1] = static_cast<uint8_t>(packed >> 8);
        return;
    }
    case FatType::Fat16:
        value &= 0xFFFF;
        p = table.data() + 2 * std::size_t(cluster);
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        return;
    case FatType::Fat32:
        break;
    }
    // The top four bits of a FAT32 entry are not the table's: they stay as they are.
    p = table.data() + 4 * std::size_t(cluster);
    const uint32_t kept = (get32(p) & 0xF000'0000) | (value & 0x0FFF'FFFF);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(kept >> (8 * i));
}

bool FatVolume::isEnd(uint32_t value) const
{
    return value >= (m_type == FatType::Fat12 ? 0xFF8u : m_type == FatType::Fat16 ? 0xFFF8u : 0x0FFF'FFF8u);
}

bool FatVolume::isBad(uint32_t value) const
{
    return value == (m_type == FatType::Fat12 ? 0xFF7u : m_type == FatType::Fat16 ? 0xFFF7u : 0x0FFF'FFF7u);
}

uint32_t FatVolume::freeClusters() const
{
    uint32_t free = 0;
    for (uint32_t c = 2; c < m_clusterCount + 2; ++c)
        free += entry(c) == 0 ? 1 : 0;
    return free;
}

uint64_t FatVolume::clusterSector(uint32_t cluster) const
{
    return m_dataStart + uint64_t(cluster - 2) * m_sectorsPerCluster;
}

bool FatVolume::transfer(bool write, uint64_t sector, std::size_t count, uint8_t* data)
{
    while (count > 0) {
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(count, kFatMaxTransferSectors));
        const uint64_t lba = m_firstSector + sector;
        if (lba + n > 0xFFFF'FFFFull)
            return false;
        const auto at = static_cast<uint32_t>(lba);
        if ((write ? m_sink.writeSectors(at, n, data) : m_sink.readSectors(at, n, data)) != 0)
            return false;
        sector += n;
        count -= n;
        data += std::size_t(n) * kFatSectorBytes;
    }
    return true;
}

bool FatVolume::chain(
    uint32_t first, std::size_t maxClusters, std::vector<uint32_t>& out, std::string* error) const
{
    out.clear();
    for (uint32_t cluster = first;;) {
        if (!validCluster(cluster))
            return fail(error, "a cluster chain leaves the file allocation table");
        out.push_back(cluster);
        if ((maxClusters != 0 && out.size() == maxClusters) || out.size() > m_clusterCount)
            break;
        const uint32_t next = entry(cluster);
        if (isEnd(next))
            break;
        if (next == 0 || isBad(next))
            return fail(error, "a cluster chain runs into a free or bad cluster");
        cluster = next;
    }
    // A chain that meets a cluster twice runs in a circle, however short the part read.
    std::vector<uint32_t> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return fail(error, "a cluster chain runs in a circle");
    return true;
}

bool FatVolume::readDirectory(uint32_t firstCluster, std::vector<FatRawEntry>& out, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (firstCluster == 0) { // the fixed root folder of FAT12 and FAT16
        bytes.resize(std::size_t(m_rootSectors) * kFatSectorBytes);
        if (!transfer(false, m_reservedSectors + uint64_t(m_fatCount) * m_sectorsPerFat, m_rootSectors,
                bytes.data()))
            return fail(error, "the root folder cannot be read");
    } else {
        const std::size_t most = kFatMaxFolderEntries * kFatEntryBytes / clusterBytes();
        std::vector<uint32_t> clusters;
        if (!chain(firstCluster, most + 1, clusters, error))
            return false;
        if (clusters.size() > most)
            return fail(error, "a folder is larger than FAT allows");
        bytes.resize(clusters.size() * clusterBytes());
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (!transfer(false, clusterSector(clusters[i]), m_sectorsPerCluster,
                    bytes.data() + i * clusterBytes()))
                return fail(error, "a folder cannot be read");
        }
    }
    out.clear();
    for (std::size_t at = 0; at + kFatEntryBytes <= bytes.size(); at += kFatEntryBytes) {
        FatRawEntry raw;
        std::memcpy(raw.data(), bytes.data() + at, kFatEntryBytes);
        if (raw[0] == kFatEndOfDirectory)
            break;
        out.push_back(raw);
    }
    return true;
}

bool FatVolume::readTree(std::vector<FatNode>& root, std::string* error)
{
    std::vector<uint32_t> seen;
    root.clear();
    return readFolder(m_type == FatType::Fat32 ? m_rootCluster : 0, "", 0, seen, root, error);
}

bool FatVolume::readFolder(uint32_t firstCluster, const std::string& path, int depth,
    std::vector<uint32_t>& seen, std::vector<FatNode>& out, std::string* error)
{
    if (depth > kMaxDepth)
        return fail(error, "its folders nest deeper than " + std::to_string(kMaxDepth) + " levels");
    if (firstCluster != 0) {
        if (std::find(seen.begin(), seen.end(), firstCluster) != seen.end())
            return fail(error, "the folder " + path + " is reached twice");
        seen.push_back(firstCluster);
    }
    std::vector<FatRawEntry> entries;
    if (!readDirectory(firstCluster, entries, error))
        return false;
    std::vector<std::u16string> folded;
    LongNameState longName;
    for (const FatRawEntry& raw : entries) {
        if (raw[0] == kFatErased) {
            longName.reset();
            continue;
        }
        if ((raw[11] & 0x3F) == kFatLongNamePiece) {
            collect(longName, raw);
            continue;
        }
        const FatShortEntry s = decodeShortEntry(raw);
        const bool ownLongName = longName.expect == 1 && longName.checksum == fatShortNameChecksum(s.name);
        longName.reset();
        if ((s.attributes & kFatVolumeLabel) || raw[0] == '.')
            continue; // the label, and a folder's entries for itself and its parent
        std::u16string units = shortNameUnits(s.name, s.caseFlags);
        if (ownLongName)
            units = longName.units.substr(0, longName.units.find(u'\0'));
        FatNode node;
        node.name = utf8OfUtf16(units);
        const std::string where = path.empty() ? node.name : path + "/" + node.name;
        if (!hostCanTake(units))
            return fail(error, "it holds a name no folder can take (" + where + ")");
        std::u16string key = fatFoldCase(units);
        if (std::find(folded.begin(), folded.end(), key) != folded.end())
            return fail(error, "it holds " + where + " twice");
        folded.push_back(std::move(key));
        node.folder = (s.attributes & kFatFolder) != 0;
        node.hidden = (s.attributes & kFatHidden) != 0;
        node.modified = s.modified;
        node.firstCluster = m_type == FatType::Fat32 ? s.firstCluster : s.firstCluster & 0xFFFF;
        if (node.folder) {
            if (!validCluster(node.firstCluster))
                return fail(error, "the folder " + where + " has no cluster");
            if (!readFolder(node.firstCluster, where, depth + 1, seen, node.children, error))
                return false;
        } else {
            node.size = s.size;
            if (node.size != 0 && !validCluster(node.firstCluster))
                return fail(error, "the file " + where + " has no cluster");
        }
        out.push_back(std::move(node));
    }
    return true;
}

bool FatVolume::readFile(
    const FatNode& file, const std::function<bool(std::span<const uint8_t>)>& take, std::string* error)
{
    if (file.folder)
        return fail(error, file.name + " is a folder");
    if (file.size == 0)
        return true;
    const std::size_t needed = (uint64_t(file.size) + clusterBytes() - 1) / clusterBytes();
    std::vector<uint32_t> clusters;
    if (!chain(file.firstCluster, needed, clusters, error))
        return false;
    if (clusters.size() < needed)
        return fail(error, "the clusters of " + file.name + " end before its size");
    std::vector<uint8_t> buffer(std::size_t(kFatMaxTransferSectors) * kFatSectorBytes);
    uint64_t left = file.size;
    for (std::size_t i = 0; i < clusters.size() && left > 0;) {
        // A run of clusters that follow each other on the unit, read in transfers of 32 KiB.
        std::size_t run = 1;
        while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run)
            ++run;
        const uint64_t first = clusterSector(clusters[i]);
        const uint64_t runSectors = uint64_t(run) * m_sectorsPerCluster;
        for (uint64_t done = 0; done < runSectors && left > 0;) {
            const uint64_t wanted
                = std::min<uint64_t>((left + kFatSectorBytes - 1) / kFatSectorBytes, runSectors - done);
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(wanted, kFatMaxTransferSectors));
            if (!transfer(false, first + done, n, buffer.data()))
                return fail(error, "the clusters of " + file.name + " cannot be read");
            const auto bytes = static_cast<std::size_t>(std::min<uint64_t>(left, n * kFatSectorBytes));
            if (!take(std::span<const uint8_t>(buffer.data(), bytes))) {
                if (error)
                    error->clear();
                return false;
            }
            left -= bytes;
            done += n;
        }
        i += run;
    }
    return true;
}

} // namespace kxra::format
