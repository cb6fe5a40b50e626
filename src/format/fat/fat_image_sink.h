#pragma once

// A FatSectorSink on an image file (the virtual drive's unit images, tests, benchmarks).
// All-zero transfers punch a hole instead of writing, so a sparse image stays sparse.

#include "format/fat/fat_sector_sink.h"
#include "platform/file.h"

#include <cstdint>
#include <string>

namespace kxra::format {

class FatImageSink : public FatSectorSink {
public:
    // Opens an existing image for reading and writing; its size is the capacity. With
    // punchZeros, all-zero transfers deallocate their range instead of writing zeros.
    explicit FatImageSink(const std::string& path, bool punchZeros = true);
    ~FatImageSink() override;
    FatImageSink(const FatImageSink&) = delete;
    FatImageSink& operator=(const FatImageSink&) = delete;

    // Creates (or truncates) a sparse image of the given sector count; true on success.
    [[nodiscard]] static bool createSparse(const std::string& path, uint64_t sectors);

    bool isOpen() const { return m_file.valid(); }
    [[nodiscard]] int writeSectors(uint32_t lba, uint32_t count, const uint8_t* data) override;
    [[nodiscard]] int readSectors(uint32_t lba, uint32_t count, uint8_t* data) override;
    uint64_t capacitySectors() override;

    // Result of a failed transfer on the image: kTransferFailed plus the errno value
    // (plain kTransferFailed when short), never one of the writer's own results.
    static constexpr int kTransferFailed = 0x1000;

private:
    platform::File m_file;
    bool m_punchZeros = true;
};

} // namespace kxra::format
