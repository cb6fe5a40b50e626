// The file systems we write, judged by outside tools: fsck.fat (dosfstools) and mtools.

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_writer.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>

using namespace kxra::format;
using kxra::test::extractPartition;
using kxra::test::runTool;
using kxra::test::ToolRun;

namespace {

struct ToolCase {
    const char* name;
    uint32_t sectors;
    bool partitionTable;
    const char* label;
    int fatType;
};

void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

class FatToolsTest : public ::testing::TestWithParam<ToolCase> { };

TEST_P(FatToolsTest, FsckAndMtoolsAcceptTheVolume)
{
    const ToolCase& c = GetParam();
    kxra::test::TempDir dir;
    const std::string image = (dir / "unit.img").string();
    ASSERT_TRUE(FatImageSink::createSparse(image, c.sectors));
    {
        FatImageSink sink(image);
        ASSERT_TRUE(sink.isOpen());
        int type = 0;
        FatVolumeRequest request;
        request.sizeSectors = c.sectors;
        request.partFlags = c.partitionTable ? kFatPartAll : kFatPartAll & ~kFatPartTable;
        request.label = c.label;
        request.volumeSerial = 0x1234ABCD;
        ASSERT_EQ(WriteFatVolume(sink, request, &type), 0);
        EXPECT_EQ(type, c.fatType);
    }

    const off_t offset = c.partitionTable ? 32 * 512 : 0;
    std::string fsImage = image;
    if (offset != 0) {
#ifdef _WIN32
        if (c.sectors > (1u << 24))
            GTEST_SKIP()
                << "Wine shows a sparse file's holes as data: the partition's copy would read it all";
#endif
        fsImage = (dir / "partition.img").string();
        ASSERT_TRUE(extractPartition(image, offset, fsImage));
    }
    const ToolRun fsck = runTool({ "fsck.fat", "-n", "-v", fsImage });
    if (fsck.exitCode == 127)
        GTEST_SKIP() << "fsck.fat (dosfstools) is not installed";
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_NE(fsck.output.find(std::to_string(c.fatType) + " bit entries"), std::string::npos) << fsck.output;

    const std::string at = offset != 0 ? image + "@@" + std::to_string(offset) : image;
    const ToolRun info = runTool({ "minfo", "-i", at, "::" });
    if (info.exitCode == 127)
        GTEST_SKIP() << "mtools is not installed";
    EXPECT_EQ(info.exitCode, 0) << info.output;
    const ToolRun listing = runTool({ "mdir", "-i", at, "::" });
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    const std::string label = c.label;
    if (!label.empty() && label != "UNKNOW_X")
        EXPECT_NE(listing.output.find("Volume in drive : is " + label.substr(0, 11)), std::string::npos)
            << listing.output;
    else
        EXPECT_NE(listing.output.find("has no label"), std::string::npos) << listing.output;

        // Zero runs become holes and the data area is never touched: the image stays sparse.
#ifndef _WIN32 // Wine counts a file's whole size as allocated
    struct stat st { };
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, 1ull << 20);
#endif
}

INSTANTIATE_TEST_SUITE_P(BoundarySizes, FatToolsTest,
    ::testing::Values(ToolCase { "Floppy2880NoTable", 2'880, false, "FLOPPY", 12 },
        ToolCase { "Fat12Top32679", 32'679, true, "KESTREL", 12 },
        ToolCase { "Fat16Bottom32680", 32'680, true, "KESTREL", 16 },
        ToolCase { "Fat16Narrow65536", 65'536, true, "", 16 },
        ToolCase { "Fat16Wide65537", 65'537, true, "UNKNOW_X", 16 },
        ToolCase { "Fat16NoTable65536", 65'536, false, "NOTABLE", 16 },
        ToolCase { "Fat16Top4194303", 4'194'303, true, "KESTREL", 16 },
        ToolCase { "Fat32Bottom4194304", 4'194'304, true, "KESTREL", 32 },
        ToolCase { "Fat32Sparse64GiB", 134'217'728, true, "BIGUNIT", 32 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
