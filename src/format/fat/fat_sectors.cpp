#include "format/fat/fat_sectors.h"

#include <algorithm>
#include <cstring>

namespace kxra::format {

namespace {

void put16(FatSector& s, size_t at, uint32_t v)
{
    s[at] = static_cast<uint8_t>(v);
    s[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(FatSector& s, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get16(const FatSector& s, size_t at)
{
    return s[at] | (uint32_t(s[at + 1]) << 8);
}

uint32_t get32(const FatSector& s, size_t at)
{
    return s[at] | (uint32_t(s[at + 1]) << 8) | (uint32_t(s[at + 2]) << 16) | (uint32_t(s[at + 3]) << 24);
}

void putText(FatSector& s, size_t at, const char* text, size_t length)
{
    std::memcpy(s.data() + at, text, length);
}

void putSignature(FatSector& s)
{
    s[510] = 0x55;
    s[511] = 0xAA;
}

// int 18h (no bootable system: the BIOS tries the next device), then halt for good.
constexpr uint8_t kLoader[] = { 0xCD, 0x18, 0xF4, 0xEB, 0xFD };

} // namespace

FatSector fatMasterBootRecord(const FatLayout& l)
{
    FatSector s {};
    std::memcpy(s.data(), kLoader, sizeof kLoader);
    s[446] = 0x80; // active
    std::copy(l.chsStart.begin(), l.chsStart.end(), s.begin() + 447);
    s[450] = l.partitionType;
    std::copy(l.chsEnd.begin(), l.chsEnd.end(), s.begin() + 451);
    put32(s, 454, l.fsStart);
    put32(s, 458, l.fsSectors);
    putSignature(s);
    return s;
}

FatSector fatBootSector(const FatLayout& l)
{
    FatSector s {};
    const bool fat32 = l.type == FatType::Fat32;
    s[0] = 0xEB; // jump over the parameter block to the loader
    s[1] = fat32 ? 0x58 : 0x3E;
    s[2] = 0x90;
    putText(s, 3, fat32 ? "MSWIN4.1" : "MSDOS5.0", 8);
    put16(s, 11, kFatSectorBytes);
    s[13] = l.sectorsPerCluster;
    put16(s, 14, l.reservedSectors);
    s[16] = l.fatCount;
    put16(s, 17, l.rootEntries);
    put16(s, 19, l.totalSectors16);
    s[21] = l.media;
    put16(s, 22, fat32 ? 0 : l.sectorsPerFat);
    put16(s, 24, l.sectorsPerTrack);
    put16(s, 26, l.heads);
    put32(s, 28, l.hiddenSectors);
    put32(s, 32, l.totalSectors32);
    size_t ext = 36; // extended parameter block
    if (fat32) {
        put32(s, 36, l.sectorsPerFat);
        put16(s, 40, 0); // both FATs mirrored
        put16(s, 42, 0); // version 0.0
        put32(s, 44, 2); // root directory cluster
        put16(s, 48, 1); // FSInfo sector
        put16(s, 50, 6); // backup boot sector
        ext = 64;
    }
    s[ext] = 0x80; // drive number
    s[ext + 1] = 0; // reserved
    s[ext + 2] = 0x29; // serial, label and type follow
    put32(s, ext + 3, l.volumeSerial);
    putText(s, ext + 7, l.bootLabel.data(), l.bootLabel.size());
    putText(s, ext + 18, fat32 ? "FAT32   " : (l.type == FatType::Fat12 ? "FAT12   " : "FAT16   "), 8);
    std::memcpy(s.data() + (fat32 ? 90 : 62), kLoader, sizeof kLoader);
    putSignature(s);
    return s;
}

FatSector fatFsInfoSector()
{
    FatSector s {};
    putText(s, 0, "RRaA", 4);
    putText(s, 484, "rrAa", 4);
    put32(s, 488, 0xFFFF'FFFF); // free clusters: unknown
    put32(s, 492, 0xFFFF'FFFF); // next free cluster: unknown
    putSignature(s);
    return s;
}

FatSector fatThirdBootSector()
{
    FatSector s {};
    putSignature(s);
    return s;
}

FatSector fatFirstFatSector(const FatLayout& l)
{
    FatSector s {};
    // Entry 0 carries the media byte, entry 1 (and FAT32's root cluster 2) end of chain.
    s[0] = l.media;
    switch (l.type) {
    case FatType::Fat12:
        s[1] = 0xFF;
        s[2] = 0xFF;
        break;
    case FatType::Fat16:
        s[1] = s[2] = s[3] = 0xFF;
        break;
    case FatType::Fat32:
        put32(s, 0, 0x0FFF'FF00u | l.media);
        put32(s, 4, 0x0FFF'FFFF);
        put32(s, 8, 0x0FFF'FFFF);
        break;
    }
    return s;
}

FatSector fatFirstRootSector(const FatLayout& l)
{
    FatSector s {};
    if (l.rootLabelEntry) {
        putText(s, 0, l.bootLabel.data(), l.bootLabel.size());
        s[11] = 0x28; // volume label, archive
    }
    return s;
}

int parseFatBootSector(const FatSector& s, FatLayout& l)
{
    if (s[510] != 0x55 || s[511] != 0xAA || get16(s, 11) != kFatSectorBytes)
        return kFatBadBootSector;
    const uint32_t spc = s[13];
    if (spc == 0 || (spc & (spc - 1)) != 0)
        return kFatBadBootSector;
    const uint32_t reserved = get16(s, 14);
    const uint32_t fats = s[16];
    const uint32_t rootEntries = get16(s, 17);
    const uint32_t spf16 = get16(s, 22);
    const uint32_t spf = spf16 != 0 ? spf16 : get32(s, 36);
    if (reserved == 0 || fats != 2 || spf == 0)
        return kFatBadBootSector;
    const bool fat32 = spf16 == 0;
    const uint32_t rootSectors = fat32 ? spc : (rootEntries + 15) / 16;
    if (rootSectors == 0)
        return kFatBadBootSector;
    const uint64_t end = uint64_t(reserved) + 2ull * spf + rootSectors;
    if (end > l.fsSectors)
        return kFatBadBootSector;
    l.sectorsPerCluster = static_cast<uint8_t>(spc);
    l.reservedSectors = static_cast<uint16_t>(reserved);
    l.fatCount = 2;
    l.rootEntries = static_cast<uint16_t>(rootEntries);
    l.sectorsPerFat = spf;
    l.rootSectors = rootSectors;
    l.media = s[21];
    if (fat32) {
        l.type = FatType::Fat32;
    } else {
        const uint32_t clusters = static_cast<uint32_t>((l.fsSectors - end) / spc);
        l.type = clusters < 4'085 ? FatType::Fat12 : FatType::Fat16;
    }
    return kFatOk;
}

} // namespace kxra::format
