#include "platform/idle_memory.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kxra::platform {

namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// A program with text relocations has written into its code: its pages are no longer
// the file's and must stay.
bool hasTextRelocations(const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + header.p_vaddr);
             entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

std::size_t releaseRange(Range range)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Whole pages inside the segment only: a page shared with a written neighbour stays.
    const std::uintptr_t begin = (range.begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = range.end & ~(page - 1);
    if (end <= begin)
        return 0;
    void* start = reinterpret_cast<void*>(begin);
    // Reclaimed: the pages leave memory, not only this process's tables, and come back
    // from the file on the next touch. Pages another process maps as well stay. A kernel
    // older than 5.4 does not know the advice and keeps them all.
    if (::madvise(start, end - begin, MADV_PAGEOUT) != 0)
        return 0;
    return end - begin;
}

// Gives back one loaded object's segments that are never written; returns how much.
std::size_t releaseObjectSegments(const dl_phdr_info& info)
{
    std::size_t released = 0;
    Range relro;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type == PT_GNU_RELRO)
            relro = { info.dlpi_addr + header.p_vaddr, info.dlpi_addr + header.p_vaddr + header.p_memsz };
    }
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W))
            continue;
        Range segment { info.dlpi_addr + header.p_vaddr, info.dlpi_addr + header.p_vaddr + header.p_filesz };
        // The relocated read-only data is written by the loader before it is sealed.
        if (relro.end > segment.begin && relro.begin < segment.end) {
            if (relro.begin > segment.begin)
                released += releaseRange({ segment.begin, relro.begin });
            segment.begin = std::max(segment.begin, relro.end);
        }
        released += releaseRange(segment);
    }
    return released;
}

// The kernel's own object (the vDSO) has no file behind it.
bool isKernelObject(const dl_phdr_info& info)
{
    const std::string_view name = info.dlpi_name != nullptr ? info.dlpi_name : "";
    return name.starts_with("linux-vdso") || name.starts_with("linux-gate");
}

struct Walk {
    ReleasedMemory result;
    bool programSeen = false;
};

int releaseObject(dl_phdr_info* info, std::size_t, void* data)
{
    auto& walk = *static_cast<Walk*>(data);
    // The first object listed is the program itself, the others its libraries.
    const bool program = !walk.programSeen;
    walk.programSeen = true;
    if (isKernelObject(*info) || hasTextRelocations(*info))
        return 0;
    (program ? walk.result.programBytes : walk.result.libraryBytes) += releaseObjectSegments(*info);
    return 0;
}

} // namespace

ReleasedMemory releaseIdleMemory()
{
    Walk walk;
    walk.result.heapTrimmed = ::malloc_trim(0) != 0;
    ::dl_iterate_phdr(releaseObject, &walk);
    return walk.result;
}

} // namespace kxra::platform
