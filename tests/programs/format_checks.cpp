#include "programs/format_checks.h"

#include "support/fat_tools.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kxra::test {

std::string pageHex(VirtualBusDrive& drive, int page)
{
    const ProgramResult r = drive.vdrive("inspect", { "--page", std::to_string(page) });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string hex;
    for (char c : r.out)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(c);
    return hex;
}

int pageByte(VirtualBusDrive& drive, int page, int offset)
{
    const std::string hex = pageHex(drive, page);
    if (hex.size() < 1024)
        return -1;
    return std::stoi(hex.substr(static_cast<std::size_t>(offset) * 2, 2), nullptr, 16);
}

void expectFreshUserUnit(VirtualBusDrive& drive)
{
    const std::string image = (drive.drive() / "lun0.img").string();
    TempDir dir;
    const std::string partition = (dir / "partition.img").string();
    ASSERT_TRUE(extractPartition(image, 32 * 512, partition));
    const ToolRun fsck = runTool({ "fsck.fat", "-n", partition });
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const ToolRun list = runTool({ "mdir", "-i", image + "@@16384", "::" });
    EXPECT_NE(list.output.find("USER_DRV"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("No files"), std::string::npos) << list.output;
}

void expectAdministratorsState(VirtualBusDrive& drive)
{
    const std::string p1 = pageHex(drive, 1);
    const std::string p5 = pageHex(drive, 5);
    ASSERT_EQ(p1.size(), 1024u);
    ASSERT_EQ(p5.size(), 1024u);
    EXPECT_EQ(p1.substr(0, 2 * 193), p5.substr(0, 2 * 193)) << "key, verifier and first-use state of page 5";
    EXPECT_EQ(pageByte(drive, 3, 1), 0) << "no failure counted";
}

void expectOpensWith(VirtualBusDrive& drive, const std::string& password)
{
    const ProgramResult unlock = drive.kxra({ "--password-stdin", "unlock" }, password + "\n");
    EXPECT_EQ(unlock.exitCode, 0) << unlock.err;
    const ProgramResult lock = drive.kxra({ "lock" });
    EXPECT_EQ(lock.exitCode, 0) << lock.err;
}

} // namespace kxra::test
