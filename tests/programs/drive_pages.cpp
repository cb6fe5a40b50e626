#include "programs/drive_pages.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kxra::test {

namespace {

// The first line of a program's output, without the "\r" a Windows program ends it with.
std::string firstLine(const std::string& out)
{
    std::string line = out.substr(0, out.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

std::uint8_t DrivePages::byte(const std::string& page, std::size_t offset) const
{
    if (page.size() < 2 * offset + 2)
        return 0;
    return static_cast<std::uint8_t>(std::stoul(page.substr(2 * offset, 2), nullptr, 16));
}

DrivePages parseDrivePages(const std::string& text)
{
    DrivePages pages;
    pages.text = text;
    const auto newline = text.find('\n');
    if (newline == std::string::npos)
        return pages;
    pages.page1 = text.substr(0, newline);
    pages.page3 = text.substr(newline + 1);
    if (!pages.page3.empty() && pages.page3.back() == '\n')
        pages.page3.pop_back();
    pages.valid = pages.page1.size() == 1024 && pages.page3.size() == 1024;
    return pages;
}

DrivePages readDrivePages(VirtualBusDrive& drive)
{
    const ProgramResult p1 = drive.vdrive("inspect", { "--page", "1" });
    const ProgramResult p3 = drive.vdrive("inspect", { "--page", "3" });
    if (p1.exitCode != 0 || p3.exitCode != 0)
        return {};
    return parseDrivePages(firstLine(p1.out) + "\n" + firstLine(p3.out) + "\n");
}

std::string readPageHex(VirtualBusDrive& drive, unsigned page)
{
    const ProgramResult shown = drive.vdrive("inspect", { "--page", std::to_string(page) });
    const std::string line = firstLine(shown.out);
    return shown.exitCode == 0 && line.size() == 1024 ? line : std::string();
}

int autoLoginSlotsInUse(VirtualBusDrive& drive)
{
    const std::string p12 = readPageHex(drive, 12);
    const std::string p13 = readPageHex(drive, 13);
    if (p12.empty() || p13.empty())
        return -1;
    // A slot is in use while its first 128 bytes (key exponent and modulus) are not zero.
    auto used = [](const std::string& page, std::size_t byteOffset) {
        return page.substr(2 * byteOffset, 256).find_first_not_of('0') != std::string::npos;
    };
    return int(used(p12, 0)) + int(used(p12, 256)) + int(used(p13, 0));
}

bool userAreaOpen(VirtualBusDrive& drive)
{
    const std::string inspected = drive.vdrive("inspect").out;
    const auto line = inspected.find("area 0:");
    return line != std::string::npos
        && inspected.substr(line, inspected.find('\n', line) - line).find(", open,") != std::string::npos;
}

namespace {

// CRC-32 (IEEE, reflected), as the state file's check line carries it.
std::uint32_t crc32(const std::string& text)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

bool patchDrivePage(VirtualBusDrive& drive, unsigned page, std::size_t offset, const std::string& hexBytes)
{
    const auto path = drive.drive() / "state";
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    std::string text = read.str();
    const auto checkAt = text.rfind("check=");
    const std::string key = "\npage" + std::to_string(page) + ".data=";
    const auto at = text.find(key);
    if (checkAt == std::string::npos || at == std::string::npos || 2 * offset + hexBytes.size() > 1024)
        return false;
    std::string body = text.substr(0, checkAt);
    body.replace(at + key.size() + 2 * offset, hexBytes.size(), hexBytes);
    char check[16];
    std::snprintf(check, sizeof check, "%08x", crc32(body));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << body << "check=" << check << "\n";
    return drive.vdrive("inspect").exitCode == 0;
}

} // namespace kxra::test
