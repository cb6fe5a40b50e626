#pragma once

// A FAT12, FAT16 or FAT32 file system on sectors, file by file: its folders with their
// long names, the hidden bit and the times of the last write, the bytes of its files,
// and a way to replace everything in it by a new tree. It reads any such file system
// of 512-byte sectors (as mkfs.fat, our own writer, Windows or a kernel leave it) and
// trusts nothing in it: chains that loop, leave the table, end early or meet a free or
// bad cluster, folders met twice and names no host can take are errors, never a hang or
// a read out of bounds.

#include "format/fat/fat_dir_entry.h"
#include "format/fat/fat_layout.h"
#include "format/fat/fat_sector_sink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kxra::format {

// One file or folder of the file system.
struct FatNode {
    std::string name; // UTF-8: the long name, or the short name as it reads without one
    bool folder = false;
    bool hidden = false;
    uint32_t size = 0;
    uint32_t firstCluster = 0;
    FatDateTime modified;
    std::vector<FatNode> children;
};

// One file or folder to be written.
struct FatNewEntry {
    std::string name; // UTF-8, a name fatLongNameProblem accepts
    bool folder = false;
    bool hidden = false;
    uint64_t size = 0; // a file's bytes, which its content reader must give exactly
    FatDateTime modified;
    std::vector<FatNewEntry> children;
    std::string source; // where the caller takes the content from; not read here
};

// The bytes of one new file, in order.
class FatContentReader {
public:
    virtual ~FatContentReader() = default;
    // Bytes read into buffer, 0 at the end, negative on failure.
    virtual long long read(std::span<uint8_t> buffer) = 0;
};
using FatContentOpener
    = std::function<std::unique_ptr<FatContentReader>(const FatNewEntry&, std::string* error)>;

class FatVolume {
public:
    // The file system whose boot sector is at firstSector of the sink and which may
    // cover at most `sectors` sectors (its partition). Nothing, and why, when that is
    // not a FAT file system this code can use.
    static std::unique_ptr<FatVolume> open(
        FatSectorSink& sink, uint32_t firstSector, uint64_t sectors, std::string* error);

    FatType type() const { return m_type; }
    uint32_t clusterBytes() const { return m_sectorsPerCluster * kFatSectorBytes; }
    uint32_t clusterCount() const { return m_clusterCount; }
    uint32_t freeClusters() const;

    // Everything beneath the root, each folder's entries in the order its directory
    // holds them.
    [[nodiscard]] bool readTree(std::vector<FatNode>& root, std::string* error);
    // Hands the file's bytes to `take`, in pieces of at most 32 KiB; `take` returning
    // false stops the read (false is then returned, without an error text).
    [[nodiscard]] bool readFile(
        const FatNode& file, const std::function<bool(std::span<const uint8_t>)>& take, std::string* error);
    // Replaces everything beneath the root by the tree, in the order given; the volume
    // label stays. The tree is checked first (names, the same name twice in a folder
    // without regard to case, sizes, room on the volume): false, and why, with nothing
    // written. A failed transfer or a file whose bytes are not what its entry said
    // leaves the file system half written: callers write into a copy.
    [[nodiscard]] bool replaceContent(
        const std::vector<FatNewEntry>& root, const FatContentOpener& open, std::string* error);
    // Empties the file system as a quick format does: every cluster but the bad ones free,
    // the root holding only the volume label (cut to 11 characters and upper-cased; none
    // for "" or "UNKNOW_X", the boot sector then saying "NO NAME"), the boot sector's
    // label the same. `when` is the label entry's time.
    [[nodiscard]] bool format(std::string_view label, const FatDateTime& when, std::string* error);

private:
    struct Chain;
    class Allocation;
    FatVolume(FatSectorSink& sink, uint32_t firstSector);

    uint32_t entry(uint32_t cluster) const;
    void setEntry(std::vector<uint8_t>& table, uint32_t cluster, uint32_t value) const;
    bool isEnd(uint32_t value) const;
    bool isBad(uint32_t value) const;
    bool validCluster(uint32_t cluster) const { return cluster >= 2 && cluster < m_clusterCount + 2; }
    uint64_t clusterSector(uint32_t cluster) const;
    // The chain from first, at most maxClusters long (0: to its end).
    bool chain(uint32_t first, std::size_t maxClusters, std::vector<uint32_t>& out, std::string* error) const;
    bool readDirectory(uint32_t firstCluster, std::vector<FatRawEntry>& out, std::string* error);
    bool readFolder(uint32_t firstCluster, const std::string& path, int depth, std::vector<uint32_t>& seen,
        std::vector<FatNode>& out, std::string* error);
    bool transfer(bool write, uint64_t sector, std::size_t count, uint8_t* data);
    bool writeRun(const std::vector<uint32_t>& clusters, std::span<const uint8_t> bytes);
    bool writeFat(const std::vector<uint8_t>& table);
    void updateFsInfo();

    FatSectorSink& m_sink;
    uint32_t m_firstSector = 0;
    FatType m_type = FatType::Fat16;
    uint32_t m_sectorsPerCluster = 1;
    uint32_t m_reservedSectors = 0;
    uint32_t m_fatCount = 0;
    uint32_t m_sectorsPerFat = 0;
    uint32_t m_rootEntries = 0; // FAT12/16
    uint32_t m_rootSectors = 0; // FAT12/16
    uint32_t m_rootCluster = 0; // FAT32
    uint32_t m_fsInfoSector = 0; // FAT32, 0 when none
    uint32_t m_dataStart = 0; // sectors from the boot sector
    uint32_t m_clusterCount = 0;
    std::vector<uint8_t> m_fat; // the first FAT as read
};

} // namespace kxra::format
