// FatVolume::replaceContent: the new tree is planned whole (names, short names, the
// clusters of every file and folder) and checked before the first byte is written;
// then the files, the folders, the root, the tables and the free count are written.

#include "format/fat/fat_volume.h"

#include "format/fat/fat_names.h"
#include "format/fat/fat_sectors.h"
#include "format/fat/fat_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace kxra::format {

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// One file or folder with everything its entry needs.
struct Planned {
    const FatNewEntry* entry = nullptr;
    std::u16string longName; // empty when the short name says it all
    FatShortName shortName {};
    std::size_t clusterCount = 0;
    std::vector<uint32_t> clusters;
    std::vector<Planned> children;
    std::size_t entriesInParent() const { return 1 + fatLongNamePieces(longName.size()); }
};

std::string pathOf(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

// The entries of one folder: names checked, the same name twice refused, short names
// given (names that are short names as they stand first, so that none of theirs is
// taken by a generated one).
bool planNames(const std::vector<FatNewEntry>& entries, const std::string& path, std::vector<Planned>& out,
    std::string* error)
{
    std::vector<std::u16string> folded;
    std::vector<FatShortName> taken;
    out.clear();
    out.reserve(entries.size());
    for (const FatNewEntry& e : entries) {
        const std::string where = pathOf(path, e.name);
        if (const std::string problem = fatLongNameProblem(e.name); !problem.empty())
            return fail(error, where + ": " + problem);
        Planned p;
        p.entry = &e;
        p.longName = *utf16OfUtf8(e.name);
        std::u16string key = fatFoldCase(p.longName);
        if (std::find(folded.begin(), folded.end(), key) != folded.end())
            return fail(error, where + ": another name of its folder differs from it only in case");
        folded.push_back(std::move(key));
        if (const auto exact = fatExactShortName(p.longName)) {
            p.shortName = *exact;
            p.longName.clear();
            taken.push_back(p.shortName);
        }
        out.push_back(std::move(p));
    }
    for (Planned& p : out) {
        if (p.longName.empty())
            continue;
        const auto name = fatShortNameFor(p.longName, taken);
        if (!name)
            return fail(error, pathOf(path, p.entry->name) + ": its folder has no short name left for it");
        p.shortName = *name;
        taken.push_back(p.shortName);
    }
    return true;
}

} // namespace

// Clusters handed out in rising order, skipping bad ones and those already taken.
class FatVolume::Allocation {
public:
    Allocation(const FatVolume& volume, std::vector<uint8_t>& table)
        : m_volume(volume)
        , m_table(table)
    {
    }
    void take(uint32_t cluster) { m_taken.push_back(cluster); }
    // Links count clusters (after `start` when given) into a chain ending in an end mark.
    std::vector<uint32_t> chain(std::size_t count, uint32_t start = 0)
    {
        std::vector<uint32_t> clusters;
        if (start != 0)
            clusters.push_back(start);
        while (clusters.size() < count) {
            while (m_volume.isBad(m_volume.entry(m_next))
                || std::find(m_taken.begin(), m_taken.end(), m_next) != m_taken.end())
                ++m_next;
            clusters.push_back(m_next++);
        }
        for (std::size_t i = 0; i < clusters.size(); ++i)
            m_volume.setEntry(m_table, clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFF'FFFF);
        return clusters;
    }

private:
    const FatVolume& m_volume;
    std::vector<uint8_t>& m_table;
    std::vector<uint32_t> m_taken;
    uint32_t m_next = 2;
};

namespace {

FatShortEntry shortEntryOf(const Planned& p)
{
    FatShortEntry s;
    s.name = p.shortName;
    s.attributes = static_cast<uint8_t>(
        (p.entry->folder ? kFatFolder : kFatArchive) | (p.entry->hidden ? kFatHidden : 0));
    s.firstCluster = p.clusters.empty() ? 0 : p.clusters.front();
    s.size = p.entry->folder ? 0 : static_cast<uint32_t>(p.entry->size);
    s.modified = s.created = p.entry->modified;
    return s;
}

void putEntry(std::vector<uint8_t>& bytes, std::size_t& at, const FatRawEntry& raw)
{
    std::memcpy(bytes.data() + at, raw.data(), raw.size());
    at += raw.size();
}

// A folder's entries: its own two (not in the root), then each child's long-name pieces
// (last first) and short entry.
void fillFolder(std::vector<uint8_t>& bytes, std::size_t at, const Planned* self, uint32_t parentCluster,
    const std::vector<Planned>& children)
{
    if (self) {
        FatShortEntry dot = shortEntryOf(*self);
        dot.attributes = kFatFolder;
        dot.name.fill(' ');
        dot.name[0] = '.';
        putEntry(bytes, at, encodeShortEntry(dot));
        dot.name[1] = '.';
        dot.firstCluster = parentCluster;
        putEntry(bytes, at, encodeShortEntry(dot));
    }
    for (const Planned& child : children) {
        const FatShortEntry s = shortEntryOf(child);
        const uint8_t checksum = fatShortNameChecksum(s.name);
        for (std::size_t piece = fatLongNamePieces(child.longName.size()); piece >= 1; --piece)
            putEntry(bytes, at, encodeLongNamePiece(child.longName, piece, checksum));
        putEntry(bytes, at, encodeShortEntry(s));
    }
}

std::size_t entriesOf(const std::vector<Planned>& children)
{
    std::size_t n = 0;
    for (const Planned& c : children)
        n += c.entriesInParent();
    return n;
}

} // namespace

bool FatVolume::replaceContent(
    const std::vector<FatNewEntry>& root, const FatContentOpener& open, std::string* error)
{
    const uint64_t clusterSize = clusterBytes();
    auto clustersFor = [clusterSize](uint64_t bytes) {
        return static_cast<std::size_t>((bytes + clusterSize - 1) / clusterSize);
    };

    // The root keeps its label entry, where it has one.
    std::vector<FatRawEntry> rootEntries;
    std::vector<uint32_t> rootChain;
    if (!readDirectory(m_type == FatType::Fat32 ? m_rootCluster : 0, rootEntries, error))
        return false;
    std::optional<FatRawEntry> label;
    for (const FatRawEntry& raw : rootEntries)
        if (raw[0] != kFatErased && (raw[11] & 0x3F) != kFatLongNamePiece && (raw[11] & kFatVolumeLabel)) {
            label = raw;
            break;
        }

    // Plan: every name and the clusters of every file and folder.
    std::vector<Planned> top;
    std::size_t needed = 0;
    std::function<bool(const std::vector<FatNewEntry>&, const std::string&, std::vector<Planned>&)> plan
        = [&](const std::vector<FatNewEntry>& entries, const std::string& path, std::vector<Planned>& out) {
              if (!planNames(entries, path, out, error))
                  return false;
              for (Planned& p : out) {
                  const std::string where = pathOf(path, p.entry->name);
                  if (p.entry->folder) {
                      if (!plan(p.entry->children, where, p.children))
                          return false;
                      const std::size_t inside = 2 + entriesOf(p.children);
                      if (inside > kFatMaxFolderEntries)
                          return fail(error, where + ": more entries than a FAT folder holds");
                      p.clusterCount = clustersFor(inside * kFatEntryBytes);
                  } else {
                      if (p.entry->size > 0xFFFF'FFFFull)
                          return fail(error, where + ": larger than the 4 GiB a FAT file can be");
                      p.clusterCount = clustersFor(p.entry->size);
                  }
                  needed += p.clusterCount;
              }
              return true;
          };
    if (!plan(root, "", top))
        return false;
    const std::size_t inRoot = (label ? 1 : 0) + entriesOf(top);
    std::size_t rootClusters = 0;
    if (m_type == FatType::Fat32) {
        if (inRoot > kFatMaxFolderEntries)
            return fail(error, "the root folder: more entries than a FAT folder holds");
        rootClusters = std::max<std::size_t>(1, clustersFor(inRoot * kFatEntryBytes));
    } else if (inRoot > m_rootEntries) {
        return fail(error,
            "the root folder holds at most " + std::to_string(m_rootEntries) + " entries, the files take "
                + std::to_string(inRoot));
    }
    uint32_t usable = 0;
    for (uint32_t c = 2; c < m_clusterCount + 2; ++c)
        usable += isBad(entry(c)) ? 0 : 1;
    if (needed + rootClusters > usable)
        return fail(error,
            "the unit is full: the files take " + std::to_string((needed + rootClusters) * clusterSize / 1024)
                + " KiB, it holds " + std::to_string(uint64_t(usable) * clusterSize / 1024) + " KiB");

    // Allocate: every cluster but the bad ones is free again, then handed out in the
    // order of the tree.
    std::vector<uint8_t> table = m_fat;
    for (uint32_t c = 2; c < m_clusterCount + 2; ++c)
        if (!isBad(entry(c)))
            setEntry(table, c, 0);
    Allocation allocation(*this, table);
    if (m_type == FatType::Fat32) {
        allocation.take(m_rootCluster);
        rootChain = allocation.chain(rootClusters, m_rootCluster);
    }
    std::function<void(std::vector<Planned>&)> allocate = [&](std::vector<Planned>& items) {
        for (Planned& p : items) {
            if (p.clusterCount > 0)
                p.clusters = allocation.chain(p.clusterCount);
            allocate(p.children);
        }
    };
    allocate(top);

    // The files' bytes, then every folder.
    std::vector<uint8_t> buffer(std::size_t(kFatMaxTransferSectors) * kFatSectorBytes);
    auto writeFile = [&](const Planned& p, const std::string& where) {
        if (p.entry->size == 0)
            return true;
        std::unique_ptr<FatContentReader> reader = open(*p.entry, error);
        if (!reader)
            return false;
        uint64_t left = p.entry->size;
        bool ended = false;
        auto fill = [&](std::span<uint8_t> part) {
            // The file's next bytes into part, zeros once it has given its size.
            std::size_t got = 0;
            const auto want = static_cast<std::size_t>(std::min<uint64_t>(left, part.size()));
            while (got < want && !ended) {
                const long long n = reader->read(part.subspan(got, want - got));
                if (n < 0)
                    return fail(error, where + " cannot be read");
                ended = n == 0;
                got += static_cast<std::size_t>(n);
            }
            if (got < want)
                return fail(error, where + " became shorter while it was written to the unit");
            std::fill(part.begin() + static_cast<std::ptrdiff_t>(got), part.end(), uint8_t { 0 });
            left -= got;
            return true;
        };
        for (std::size_t i = 0; i < p.clusters.size(); ++i) {
            const uint64_t first = clusterSector(p.clusters[i]);
            for (uint32_t done = 0; done < m_sectorsPerCluster;) {
                const uint32_t n = std::min<uint32_t>(m_sectorsPerCluster - done, kFatMaxTransferSectors);
                const std::span<uint8_t> part(buffer.data(), std::size_t(n) * kFatSectorBytes);
                if (!fill(part))
                    return false;
                if (!transfer(true, first + done, n, part.data()))
                    return fail(error, "the unit cannot be written");
                done += n;
            }
        }
        uint8_t probe = 0;
        if (!ended && reader->read(std::span<uint8_t>(&probe, 1)) > 0)
            return fail(error, where + " grew while it was written to the unit");
        return true;
    };
    auto writeFolder = [&](const std::vector<uint32_t>& clusters, const Planned* self, uint32_t parent,
                           const std::vector<Planned>& children, const std::optional<FatRawEntry>& keep) {
        std::vector<uint8_t> bytes(clusters.size() * clusterSize, 0);
        std::size_t at = 0;
        if (keep)
            putEntry(bytes, at, *keep);
        fillFolder(bytes, at, self, parent, children);
        return writeRun(clusters, bytes) || fail(error, "the unit cannot be written");
    };
    std::function<bool(const std::vector<Planned>&, const Planned*, const std::string&)> write
        = [&](const std::vector<Planned>& items, const Planned* parent, const std::string& path) {
              for (const Planned& p : items) {
                  const std::string where = pathOf(path, p.entry->name);
                  if (!p.entry->folder) {
                      if (!writeFile(p, where))
                          return false;
                      continue;
                  }
                  const uint32_t parentCluster = parent ? parent->clusters.front() : 0;
                  if (!writeFolder(p.clusters, &p, parentCluster, p.children, std::nullopt)
                      || !write(p.children, &p, where))
                      return false;
              }
              return true;
          };
    if (!write(top, nullptr, ""))
        return false;
    if (m_type == FatType::Fat32) {
        if (!writeFolder(rootChain, nullptr, 0, top, label))
            return false;
    } else {
        std::vector<uint8_t> bytes(std::size_t(m_rootSectors) * kFatSectorBytes, 0);
        std::size_t at = 0;
        if (label)
            putEntry(bytes, at, *label);
        fillFolder(bytes, at, nullptr, 0, top);
        if (!transfer(true, m_reservedSectors + uint64_t(m_fatCount) * m_sectorsPerFat, m_rootSectors,
                bytes.data()))
            return fail(error, "the unit cannot be written");
    }
    if (!writeFat(table))
        return fail(error, "the unit's file allocation table cannot be written");
    m_fat = std::move(table);
    updateFsInfo();
    return true;
}

bool FatVolume::format(std::string_view label, const FatDateTime& when, std::string* error)
{
    if (!replaceContent({}, nullptr, error))
        return false;
    // The root is empty now but for the old label entry, which is the first one.
    const std::array<char, 11> name = fatBootLabel(label);
    FatShortEntry entry;
    entry.name = name;
    entry.attributes = kFatVolumeLabel;
    entry.modified = entry.created = when;
    const FatRawEntry raw = fatLabelMakesRootEntry(label) ? encodeShortEntry(entry) : FatRawEntry {};
    FatSector first {};
    const uint64_t rootSector = m_type == FatType::Fat32
        ? clusterSector(m_rootCluster)
        : m_reservedSectors + uint64_t(m_fatCount) * m_sectorsPerFat;
    FatSector boot {};
    if (!transfer(false, rootSector, 1, first.data()) || !transfer(false, 0, 1, boot.data()))
        return fail(error, "the unit cannot be read");
    std::memcpy(first.data(), raw.data(), raw.size());
    // The label field follows the serial of the extended parameter block, where there is one.
    const std::size_t extended = m_type == FatType::Fat32 ? 64 : 36;
    if (boot[extended + 2] == 0x29) {
        const std::array<char, 11> shown = fatLabelMakesRootEntry(label) ? name : fatBootLabel("NO NAME");
        std::memcpy(boot.data() + extended + 7, shown.data(), shown.size());
    }
    if (!transfer(true, rootSector, 1, first.data()) || !transfer(true, 0, 1, boot.data()))
        return fail(error, "the unit cannot be written");
    return true;
}

bool FatVolume::writeRun(const std::vector<uint32_t>& clusters, std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> buffer(std::size_t(kFatMaxTransferSectors) * kFatSectorBytes);
    std::size_t at = 0;
    for (uint32_t cluster : clusters) {
        const uint64_t first = clusterSector(cluster);
        for (uint32_t done = 0; done < m_sectorsPerCluster;) {
            const uint32_t n = std::min<uint32_t>(m_sectorsPerCluster - done, kFatMaxTransferSectors);
            const std::size_t size = std::size_t(n) * kFatSectorBytes;
            std::fill(buffer.begin(), buffer.end(), uint8_t { 0 });
            if (at < bytes.size())
                std::memcpy(buffer.data(), bytes.data() + at, std::min(size, bytes.size() - at));
            if (!transfer(true, first + done, n, buffer.data()))
                return false;
            at += size;
            done += n;
        }
    }
    return true;
}

bool FatVolume::writeFat(const std::vector<uint8_t>& table)
{
    // Only the transfers whose sectors changed are written: a sparse image stays sparse.
    std::vector<uint8_t> old(std::size_t(kFatMaxTransferSectors) * kFatSectorBytes);
    for (uint32_t copy = 0; copy < m_fatCount; ++copy) {
        const uint64_t start = m_reservedSectors + uint64_t(copy) * m_sectorsPerFat;
        for (uint32_t done = 0; done < m_sectorsPerFat;) {
            const uint32_t n = std::min<uint32_t>(m_sectorsPerFat - done, kFatMaxTransferSectors);
            const std::size_t offset = std::size_t(done) * kFatSectorBytes,
                              size = std::size_t(n) * kFatSectorBytes;
            if (!transfer(false, start + done, n, old.data()))
                return false;
            if (std::memcmp(old.data(), table.data() + offset, size) != 0) {
                std::memcpy(old.data(), table.data() + offset, size);
                if (!transfer(true, start + done, n, old.data()))
                    return false;
            }
            done += n;
        }
    }
    return true;
}

void FatVolume::updateFsInfo()
{
    if (m_type != FatType::Fat32 || m_fsInfoSector == 0)
        return;
    FatSector info {};
    if (!transfer(false, m_fsInfoSector, 1, info.data()) || std::memcmp(info.data(), "RRaA", 4) != 0
        || std::memcmp(info.data() + 484, "rrAa", 4) != 0)
        return; // no FSInfo sector of the usual form: its counts are not ours to keep
    uint32_t next = 0xFFFF'FFFF;
    for (uint32_t c = 2; c < m_clusterCount + 2 && next == 0xFFFF'FFFF; ++c)
        if (entry(c) == 0)
            next = c;
    const uint32_t free = freeClusters();
    for (int i = 0; i < 4; ++i) {
        info[488 + i] = static_cast<uint8_t>(free >> (8 * i));
        info[492 + i] = static_cast<uint8_t>(next >> (8 * i));
    }
    (void)transfer(true, m_fsInfoSector, 1, info.data());
}

} // namespace kxra::format
