#include "format/fat/fat_writer.h"

#include "format/fat/fat_sectors.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace kxra::format {

namespace {

// One reusable transfer buffer of 64 sectors; runs of sectors are streamed through it.
class RunWriter {
public:
    explicit RunWriter(FatSectorSink& sink)
        : m_sink(sink)
        , m_buffer(kFatMaxTransferSectors * kFatSectorBytes, 0)
    {
    }

    // Writes count sectors at lba: the given leading sectors, then zeros.
    int write(uint64_t lba, uint64_t count, std::span<const FatSector> leading = {})
    {
        uint64_t done = 0;
        while (done < count) {
            const uint32_t n
                = static_cast<uint32_t>(std::min<uint64_t>(kFatMaxTransferSectors, count - done));
            bool dirty = false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint64_t index = done + i;
                if (index < leading.size()) {
                    std::memcpy(m_buffer.data() + size_t(i) * kFatSectorBytes, leading[index].data(),
                        kFatSectorBytes);
                    dirty = true;
                }
            }
            const int rc = m_sink.writeSectors(static_cast<uint32_t>(lba + done), n, m_buffer.data());
            if (dirty)
                std::fill(m_buffer.begin(), m_buffer.end(), uint8_t { 0 });
            if (rc != 0)
                return rc;
            done += n;
        }
        return 0;
    }

private:
    FatSectorSink& m_sink;
    std::vector<uint8_t> m_buffer;
};

int writeBootSectors(RunWriter& out, uint32_t first, const FatLayout& l)
{
    const uint64_t fs = uint64_t(first) + l.fsStart;
    const FatSector boot = fatBootSector(l);
    if (l.type != FatType::Fat32)
        return out.write(fs, l.reservedSectors, std::span(&boot, 1));
    // Boot sector, FSInfo, third sector at 0..2 and again, as the backup, at 6..8.
    const FatSector region[3] = { boot, fatFsInfoSector(), fatThirdBootSector() };
    if (int rc = out.write(fs, 6, region); rc != 0)
        return rc;
    return out.write(fs + 6, l.reservedSectors - 6u, region);
}

int writeFatsAndRoot(RunWriter& out, uint32_t first, const FatLayout& l)
{
    const FatSector head = fatFirstFatSector(l);
    for (uint32_t copy = 0; copy < l.fatCount; ++copy) {
        const uint64_t at = uint64_t(first) + l.fatStart() + uint64_t(copy) * l.sectorsPerFat;
        if (int rc = out.write(at, l.sectorsPerFat, std::span(&head, 1)); rc != 0)
            return rc;
    }
    const FatSector root = fatFirstRootSector(l);
    return out.write(uint64_t(first) + l.rootStart(), l.rootSectors, std::span(&root, 1));
}

} // namespace

int WriteFatVolume(FatSectorSink& sink, const FatVolumeRequest& request, int* outFatType)
{
    if (request.partFlags > kFatPartAll)
        return kFatBadArguments;
    const uint64_t end = uint64_t(request.firstSector) + request.sizeSectors;
    const uint64_t capacity = sink.capacitySectors();
    if (request.sizeSectors == 0 || end > 0xFFFF'FFFFull || (capacity != 0 && end > capacity))
        return kFatBadUnitSize;

    FatLayout layout;
    const FatLayoutRequest layoutRequest { request.sizeSectors, (request.partFlags & kFatPartTable) != 0,
        request.label, request.volumeSerial };
    if (int rc = computeFatLayout(layoutRequest, layout); rc != kFatOk)
        return rc;

    RunWriter out(sink);
    if (request.partFlags & kFatPartTable) {
        const FatSector mbr = fatMasterBootRecord(layout);
        int rc = out.write(request.firstSector, kFatPartitionStart, std::span(&mbr, 1));
        if (rc != 0)
            rc = out.write(request.firstSector, kFatPartitionStart, std::span(&mbr, 1));
        if (rc != 0)
            return rc;
    }
    if (request.partFlags & kFatPartBootSector) {
        if (int rc = writeBootSectors(out, request.firstSector, layout); rc != 0)
            return rc;
    }
    if (outFatType)
        *outFatType = layout.fatBits();
    if (request.partFlags & (kFatPartFats | kFatPartRoot)) {
        if (!(request.partFlags & kFatPartBootSector)) {
            // FATs only: the unit's boot sector says where they lie.
            FatSector found {};
            const uint32_t at = static_cast<uint32_t>(request.firstSector + layout.fsStart);
            if (int rc = sink.readSectors(at, 1, found.data()); rc != 0)
                return rc;
            if (int rc = parseFatBootSector(found, layout); rc != kFatOk)
                return rc;
            if (outFatType)
                *outFatType = layout.fatBits();
        }
        if (int rc = writeFatsAndRoot(out, request.firstSector, layout); rc != 0)
            return rc;
    }
    return kFatOk;
}

} // namespace kxra::format
