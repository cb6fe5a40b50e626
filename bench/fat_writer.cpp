// WriteFatVolume against mkfs.fat (dosfstools) formatting the same unit sizes, each on a
// fresh sparse image with the file system at sector 32. Counters: the writer's peak heap
// use, and mkfs.fat's peak resident size.

#include "format/fat/fat_writer.h"
#include "format/fat/fat_image_sink.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::atomic<size_t> g_heapNow { 0 };
std::atomic<size_t> g_heapPeak { 0 };

void noteAlloc(void* p)
{
    if (p == nullptr)
        return;
    const size_t now = g_heapNow += malloc_usable_size(p);
    size_t peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) { }
}

void* trackedAlloc(size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}

void trackedFree(void* p)
{
    if (p == nullptr)
        return;
    g_heapNow -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(size_t size)
{
    return trackedAlloc(size);
}
void* operator new[](size_t size)
{
    return trackedAlloc(size);
}
void operator delete(void* p) noexcept
{
    trackedFree(p);
}
void operator delete[](void* p) noexcept
{
    trackedFree(p);
}
void operator delete(void* p, size_t) noexcept
{
    trackedFree(p);
}
void operator delete[](void* p, size_t) noexcept
{
    trackedFree(p);
}

namespace {

using namespace kxra::format;

const std::filesystem::path& workDir()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxra-bench-fat-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

struct CleanUp {
    ~CleanUp()
    {
        std::error_code ec;
        std::filesystem::remove_all(workDir(), ec);
    }
} g_cleanUp;

// punchZeros 1: zero runs become holes in the image; 0: every zero sector is written,
// as on a drive and as mkfs.fat does.
void BM_WriteFatVolume(benchmark::State& state)
{
    const bool punchZeros = state.range(1) != 0;
    const auto sectors = static_cast<uint32_t>(state.range(0));
    const std::string image = (workDir() / "ours.img").string();
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!FatImageSink::createSparse(image, sectors)) {
            state.SkipWithError("cannot create the image");
            return;
        }
        const size_t before = g_heapNow.load();
        g_heapPeak = before;
        state.ResumeTiming();

        FatImageSink sink(image, punchZeros);
        FatVolumeRequest request;
        request.sizeSectors = sectors;
        request.label = "KESTREL";
        const int rc = WriteFatVolume(sink, request, nullptr);
        if (rc != 0) {
            state.SkipWithError("WriteFatVolume failed");
            return;
        }
        peak = std::max(peak, g_heapPeak.load() - before);
    }
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    std::filesystem::remove(image);
}

void BM_MkfsFat(benchmark::State& state)
{
    const auto sectors = static_cast<uint32_t>(state.range(0));
    const std::string image = (workDir() / "mkfs.img").string();
    const char* fatType = sectors >= 4'194'304 ? "32" : sectors < 32'680 ? "12" : "16";
    std::vector<std::string> argv { "mkfs.fat", "-F", fatType, "-n", "KESTREL", "-S", "512", "--offset", "32",
        image };
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    long peakKiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!FatImageSink::createSparse(image, sectors)) {
            state.SkipWithError("cannot create the image");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        state.ResumeTiming();

        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "mkfs.fat", &actions, nullptr, args.data(), environ);
        int status = 0;
        struct rusage usage { };
        if (spawned == 0)
            ::wait4(pid, &status, 0, &usage);

        state.PauseTiming();
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mkfs.fat failed");
            return;
        }
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        state.ResumeTiming();
    }
    state.counters["peak_rss_bytes"] = static_cast<double>(peakKiB) * 1024;
    std::filesystem::remove(image);
}

// 16 MiB FAT12, 64 MiB FAT16, 2 GiB FAT32, 64 GiB FAT32 (64 sectors per cluster).
constexpr int64_t kUnitSizes[] = { 32'679, 131'072, 4'194'304, 134'217'728 };

void unitSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t sectors : kUnitSizes)
        b->Arg(sectors);
    b->Unit(benchmark::kMillisecond);
}

void unitSizesAndZeroing(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "sectors", "punchZeros" });
    for (int64_t punch : { 0, 1 })
        for (int64_t sectors : kUnitSizes)
            b->Args({ sectors, punch });
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_WriteFatVolume)->Apply(unitSizesAndZeroing);
BENCHMARK(BM_MkfsFat)->Apply(unitSizes);

BENCHMARK_MAIN();
