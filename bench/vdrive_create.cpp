// Creating and plugging a virtual drive, and the disk a 64 GiB unit costs.
// Peer: a bare sparse image of the same size (the least any drive folder costs).

#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kxra::vdrive;

fs::path scratch(const char* name)
{
    fs::path p
        = fs::temp_directory_path() / (std::string("kxra-bench-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void BM_CreateAndPlug(benchmark::State& state)
{
    fs::path root = scratch("create");
    int i = 0;
    for (auto _ : state) {
        CreateOptions o;
        char serial[17];
        std::snprintf(serial, sizeof serial, "B%015d", i);
        o.serial = serial;
        o.initialPassword = std::string("Secret1");
        fs::path dir = root / std::to_string(i++);
        std::string error;
        if (!createDrive(dir, o, &error) || !plugDrive(DrivePaths { dir }, root / "bus", false, &error))
            state.SkipWithError(error.c_str());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_CreateAndPlug)->Unit(benchmark::kMillisecond);

// A 64 GiB user unit, 1 MiB written through the bus at its end: the disk used is
// reported as the counters allocated_bytes (st_blocks * 512) and apparent_bytes.
void BM_Create64GiBAndWrite1MiB(benchmark::State& state)
{
    fs::path root = scratch("large");
    const std::uint64_t sectors = (64ull << 30) / 512;
    struct stat st { };
    int i = 0;
    for (auto _ : state) {
        CreateOptions o;
        char serial[17];
        std::snprintf(serial, sizeof serial, "L%015d", i);
        o.serial = serial;
        o.userSectors = sectors;
        o.initialPassword = std::string("Secret1");
        fs::path dir = root / std::to_string(i++);
        std::string error;
        if (!createDrive(dir, o, &error) || !plugDrive(DrivePaths { dir }, root / "bus", false, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        // Area 0 opened directly in the state (the session is not what is measured here);
        // 1 MiB written at the end of the 64 GiB unit lands in the sparse image alone.
        auto s = loadState(DrivePaths { dir }, &error);
        s->areas[0].open = true;
        saveState(DrivePaths { dir }, *s, &error);
        VirtualDeviceBus bus(root / "bus");
        std::vector<std::uint8_t> data(64 * 512, 0x5A);
        for (std::uint32_t k = 0; k < 32; ++k) {
            std::uint32_t lba = static_cast<std::uint32_t>(sectors - 64 * (k + 1));
            std::uint8_t cdb[12] = { 0x2A, 0, static_cast<std::uint8_t>(lba >> 24),
                static_cast<std::uint8_t>(lba >> 16), static_cast<std::uint8_t>(lba >> 8),
                static_cast<std::uint8_t>(lba), 0, 0, 64, 0, 0, 0 };
            auto outcome = bus.scsiCommand(
                "vbus:" + s->serial + ":0", cdb, kxra::platform::DataDirection::Out, data, 1000);
            if (outcome.status != 0)
                state.SkipWithError("write failed");
        }
        ::stat((dir / "lun0.img").c_str(), &st);
        state.counters["user_apparent_bytes"] = static_cast<double>(st.st_size);
        state.counters["user_allocated_bytes_after_1MiB"] = static_cast<double>(st.st_blocks) * 512;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_Create64GiBAndWrite1MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerBareSparseImage(benchmark::State& state)
{
    fs::path root = scratch("peer");
    int i = 0;
    for (auto _ : state) {
        fs::path p = root / std::to_string(i++);
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::ftruncate(fd, 64ll << 30) != 0)
            state.SkipWithError("sparse file");
        ::close(fd);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_PeerBareSparseImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
