#include "programs/drive_pages.h"

namespace kxra::test {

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
    auto line = [](const std::string& out) { return out.substr(0, out.find('\n')); };
    return parseDrivePages(line(p1.out) + "\n" + line(p3.out) + "\n");
}

} // namespace kxra::test
