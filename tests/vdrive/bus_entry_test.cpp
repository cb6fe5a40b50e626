// The bus folder is outside input: its entries are read only as small regular files,
// never through a link, and parsed strictly.

#include "vdrive_fixture.h"

#include "vdrive/bus_entry.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kxra::vdrive::test {
namespace {

struct EntryCase {
    const char* name;
    const char* text; // ROOT stands for the root of this system's absolute paths ("/", "C:\\")
    bool valid;
    const char* dir;
    bool hid;
};

const EntryCase kEntries[] = {
    { "Written", "dir=ROOTd/x\nmode=storage\nvolume=closed\n", true, "ROOTd/x", false },
    { "HidOpen", "dir=ROOTd/x\nmode=hid\nvolume=open\n", true, "ROOTd/x", true },
    { "OnlyDir", "dir=ROOTd/x", true, "ROOTd/x", false },
    { "UnknownKeyLeftAlone", "dir=ROOTd/x\nlater=1\n", true, "ROOTd/x", false },
    { "NoDir", "mode=storage\n", false, "", false },
    { "RelativeDir", "dir=d/x\n", false, "", false },
    { "EmptyDir", "dir=\n", false, "", false },
    { "DirTwice", "dir=ROOTa\ndir=ROOTb\n", false, "", false },
    { "BadMode", "dir=ROOTa\nmode=usb\n", false, "", false },
    { "BadVolume", "dir=ROOTa\nvolume=half\n", false, "", false },
    { "LineWithoutEquals", "dir=ROOTa\ngarbage\n", false, "", false },
    { "Empty", "", false, "", false },
};

std::string withRoot(std::string text)
{
    const std::string root = std::filesystem::current_path().root_path().string();
    for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;)
        text.replace(at, 4, root);
    return text;
}

class BusEntryParse : public ::testing::TestWithParam<EntryCase> { };

TEST_P(BusEntryParse, StrictFields)
{
    const auto entry = parseBusEntry(withRoot(GetParam().text));
    ASSERT_EQ(entry.has_value(), GetParam().valid);
    if (entry) {
        EXPECT_EQ(entry->dir, std::filesystem::path(withRoot(GetParam().dir)));
        EXPECT_EQ(entry->hid, GetParam().hid);
    }
}

INSTANTIATE_TEST_SUITE_P(Text, BusEntryParse, ::testing::ValuesIn(kEntries),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(BusEntryParse, ANulByteOrAnOversizedTextIsRefused)
{
    EXPECT_FALSE(parseBusEntry(std::string("dir=/a\0b\n", 9)));
    EXPECT_FALSE(parseBusEntry("dir=/" + std::string(kMaxBusEntryBytes, 'a') + "\n"));
}

// Entries that are not small regular files: the bus lists nothing for them, at once,
// and reads no more than the cap.
class HostileEntry : public DriveFixture { };

TEST_F(HostileEntry, LinksFifosAndHugeFilesAreNotRead)
{
    const auto bus = m_dir / "bus";
    const auto drive = std::filesystem::absolute(paths().dir).string();
    // A link to a good entry is still a link.
    std::ofstream(m_dir / "good-entry") << "dir=" << drive << "\nmode=storage\nvolume=closed\n";
    std::filesystem::remove(bus / "TESTSERIAL000001");
    std::filesystem::create_symlink(m_dir / "good-entry", bus / "TESTSERIAL000001");
    std::filesystem::create_symlink("/dev/zero", bus / "ZEROLINK");
    ASSERT_EQ(::mkfifo((bus / "AFIFO").c_str(), 0600), 0);
    {
        std::ofstream huge(bus / "HUGE");
        huge << "dir=" << drive << "\n" << std::string(kMaxBusEntryBytes, '#');
    }

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_bus->usbDevices().empty());
    EXPECT_TRUE(m_bus->blockUnits().empty());
    for (const char* serial : { "TESTSERIAL000001", "ZEROLINK", "AFIFO", "HUGE" })
        EXPECT_FALSE(resolveBusEntry(bus, serial).has_value()) << serial;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The same entry as a regular file is a drive again.
    std::filesystem::remove(bus / "TESTSERIAL000001");
    std::filesystem::copy_file(m_dir / "good-entry", bus / "TESTSERIAL000001");
    EXPECT_EQ(m_bus->usbDevices().size(), 1u);
}

} // namespace
} // namespace kxra::vdrive::test
