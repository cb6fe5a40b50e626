// Formatting a unit of the virtual drive end to end (the written file system through
// READ(10)/WRITE(10), then mkfs.fat on its partition), with the waits taken out by a
// virtual clock. Peers in the same run: the same file system written straight into an
// image (no route), and mkfs.fat alone on an image of the same size.

#include "app/program_state.h"
#include "drive/drive_context.h"
#include "drive/sdm_format_drive.h"
#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_writer.h"
#include "platform/fake/fake_clock.h"
#include "platform/linux/posix_process_control.h"
#include "transport/command_layer.h"
#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"
#include "vdrive/virtual_bus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kxra;

fs::path scratch(const char* name)
{
    fs::path p
        = fs::temp_directory_path() / (std::string("kxra-bench-") + name + "-" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Polls in virtual rounds, but lets the real program finish within each poll.
class PatientProcesses : public platform::PosixProcessControl {
public:
    bool waitForExit(platform::ProcessId pid, unsigned timeoutMs, int* exitCode = nullptr) override
    {
        return PosixProcessControl::waitForExit(pid, std::max(timeoutMs, 120'000u), exitCode);
    }
};

void BM_SdmFormatDrive(benchmark::State& state)
{
    const auto sectors = static_cast<std::uint64_t>(state.range(0));
    fs::path root = scratch("format");
    vdrive::CreateOptions o;
    o.serial = "KXBENCH000000001";
    o.userSectors = sectors;
    vdrive::DrivePaths paths { root / "drive" };
    std::string error;
    if (!vdrive::createDrive(paths.dir, o, &error)
        || !vdrive::plugDrive(paths, root / "bus", false, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        // The user unit open, as after the password.
        auto s = vdrive::loadState(paths, nullptr);
        s->areas[0].open = true;
        vdrive::saveState(paths, *s, nullptr);
        vdrive::refreshBusEntry(paths, *s, nullptr);
    }
    vdrive::VirtualDeviceBus bus(root / "bus");
    platform::FakeClock clock;
    transport::CommandLayer commands(bus, clock);
    app::ProgramState programState;
    programState.OsClass = 4;
    programState.OsKind = 6;
    drive::DriveContext context { commands, clock, programState };
    PatientProcesses processes;
    format::FormatHost host { processes };
    const auto unit = app::DeviceRef::make(app::AccessPath::DriveLetter, "vbus:" + o.serial + ":0");
    for (auto _ : state) {
        const int rc = drive::SDM_FormatDrive(context, host, unit, "BENCH", 0);
        if (rc != 0) {
            state.SkipWithError(("SDM_FormatDrive " + std::to_string(rc)).c_str());
            break;
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_SdmFormatDrive)->Arg(131072)->Arg(8'388'608)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteFatImageAlone(benchmark::State& state)
{
    const auto sectors = static_cast<std::uint32_t>(state.range(0));
    fs::path root = scratch("fatimage");
    const std::string image = (root / "unit.img").string();
    if (!format::FatImageSink::createSparse(image, sectors)) {
        state.SkipWithError("the unit image cannot be created");
        return;
    }
    format::FatImageSink sink(image, false);
    for (auto _ : state) {
        format::FatVolumeRequest request;
        request.sizeSectors = sectors;
        request.label = "BENCH";
        benchmark::DoNotOptimize(format::WriteFatVolume(sink, request, nullptr));
    }
    fs::remove_all(root);
}
BENCHMARK(BM_WriteFatImageAlone)->Arg(131072)->Arg(8'388'608)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MkfsFatAlone(benchmark::State& state)
{
    const auto sectors = static_cast<std::uint64_t>(state.range(0));
    fs::path root = scratch("mkfs");
    const std::string image = (root / "unit.img").string();
    if (!format::FatImageSink::createSparse(image, sectors)) {
        state.SkipWithError("the unit image cannot be created");
        return;
    }
    platform::PosixProcessControl processes;
    const std::string fat = sectors >= 4'194'304 ? "32" : "16";
    for (auto _ : state) {
        auto pid = processes.start({ "/usr/sbin/mkfs.fat",
            { "-F", fat, "-n", "BENCH", "-h", "32", "--offset=32", image,
                std::to_string((sectors - 32) / 2) },
            {}, true });
        int code = -1;
        if (!pid || !processes.waitForExit(*pid, 120'000, &code) || code != 0) {
            state.SkipWithError("mkfs.fat failed");
            break;
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_MkfsFatAlone)->Arg(131072)->Arg(8'388'608)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
