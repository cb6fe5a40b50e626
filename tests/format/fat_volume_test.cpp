// The file-level FAT code: trees written into file systems made by mkfs.fat and by our
// own writer, judged by fsck.fat and mtools and read back by our reader; file systems
// written by mtools read by ours; refusals that leave the image untouched; broken file
// systems that end in an error, never in a hang or a wrong file.

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_sectors.h"
#include "format/fat/fat_volume.h"
#include "format/fat/fat_writer.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace kxra::format;
using kxra::test::runTool;
using kxra::test::ToolRun;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStart = 32; // the partition's first sector in every image here

// A path from UTF-8 text on every system (a narrow path is the ANSI code page on Windows).
fs::path utf8Path(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pattern(std::size_t bytes, unsigned seed)
{
    std::string s(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + i / 509) & 0xFF);
    return s;
}

// Contents kept in the entry itself (FatNewEntry::source), handed out in odd-sized reads.
class TextReader : public FatContentReader {
public:
    explicit TextReader(std::string text)
        : m_text(std::move(text))
    {
    }
    long long read(std::span<uint8_t> buffer) override
    {
        const std::size_t n = std::min<std::size_t>({ buffer.size(), m_text.size() - m_at, 3001 });
        std::memcpy(buffer.data(), m_text.data() + m_at, n);
        m_at += n;
        return static_cast<long long>(n);
    }

private:
    std::string m_text;
    std::size_t m_at = 0;
};

std::unique_ptr<FatContentReader> openText(const FatNewEntry& e, std::string*)
{
    return std::make_unique<TextReader>(e.source);
}

FatNewEntry file(std::string name, std::string content, bool hidden = false)
{
    FatNewEntry e;
    e.name = std::move(name);
    e.size = content.size();
    e.source = std::move(content);
    e.hidden = hidden;
    e.modified = { 2024, 2, 29, 13, 14, 16 };
    return e;
}

FatNewEntry folder(std::string name, std::vector<FatNewEntry> children, bool hidden = false)
{
    FatNewEntry e;
    e.name = std::move(name);
    e.folder = true;
    e.hidden = hidden;
    e.children = std::move(children);
    e.modified = { 2023, 12, 31, 23, 59, 58 };
    return e;
}

// Names that exercise every way a name is kept: short names as they stand, lower case,
// long and Unicode names (one, two and twenty pieces, a surrogate pair), names whose
// short names collide, a leading dot, hidden entries, empty files and folders, files
// larger than one transfer, and depth.
std::vector<FatNewEntry> sampleTree()
{
    return {
        file("README.TXT", "short name as it stands\n"),
        file("notes.txt", "first line\n"),
        folder("Reports 2026",
            { file("quarterly report.bin", pattern(70'000, 1)),
                file("R\xC3\xA9sum\xC3\xA9 \xE2\x80\x93 2026.txt", "cv\n"),
                file("exactly13.txt", "13 units: one piece without its 0\n"),
                file(std::string(251, 'x') + ".txt", "255\n"), file("empty.dat", "") },
            true),
        file("Long File Name 1.txt", "one\n"),
        file("Long File Name 2.txt", "two\n"),
        folder("empty folder", {}),
        file(".hidden-config", "key=value\n", true),
        file("emoji \xF0\x9F\x98\x80.txt", "smile\n"),
        file("\xCE\xA9mega.txt", "greek\n"),
        folder("deep",
            { folder("a", { folder("b", { folder("c", { file("file.txt", pattern(5'000, 2)) }) }) }) }),
    };
}

// Every path of a tree, folders with a trailing "/", as mdir -/ -b lists them.
void listPaths(const std::vector<FatNewEntry>& tree, const std::string& at, std::set<std::string>& out)
{
    for (const auto& e : tree) {
        out.insert(at + e.name + (e.folder ? "/" : ""));
        if (e.folder)
            listPaths(e.children, at + e.name + "/", out);
    }
}

struct ImageCase {
    const char* name;
    const char* maker; // "mkfs.fat" or "ours"
    uint64_t unitSectors;
    int fatBits;
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

class FatVolumeTest : public ::testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override
    {
        // mtools: no user's configuration, names as UTF-8 (under Wine runTool gives the
        // host's tools that environment).
#ifndef _WIN32
        ::setenv("MTOOLSRC", "/dev/null", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
#endif
        if (runTool({ "fsck.fat", "--help" }).exitCode == 127 || runTool({ "mdir", "-V" }).exitCode == 127)
            GTEST_SKIP() << "dosfstools or mtools is not installed";
        makeImage(GetParam());
    }

    void makeImage(const ImageCase& c)
    {
        m_image = (m_dir / "unit.img").string();
        ASSERT_TRUE(FatImageSink::createSparse(m_image, c.unitSectors));
        m_sectors = c.unitSectors - kStart;
        if (std::string(c.maker) == "ours") {
            FatImageSink sink(m_image);
            FatVolumeRequest request;
            request.sizeSectors = static_cast<uint32_t>(c.unitSectors);
            request.label = "KESTREL";
            int type = 0;
            ASSERT_EQ(WriteFatVolume(sink, request, &type), 0);
            ASSERT_EQ(type, c.fatBits);
        } else {
            const ToolRun made = runTool({ "mkfs.fat", "-F", std::to_string(c.fatBits), "-n", "KESTREL",
                "--offset", std::to_string(kStart), "-h", std::to_string(kStart), m_image,
                std::to_string(m_sectors / 2) });
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
    }

    std::string mtoolsImage() const
    {
        return m_image + "@@" + std::to_string(kStart * 512);
    }

    std::unique_ptr<FatVolume> open(FatImageSink& sink)
    {
        std::string error;
        auto v = FatVolume::open(sink, kStart, m_sectors, &error);
        EXPECT_TRUE(v) << error;
        return v;
    }

    void write(const std::vector<FatNewEntry>& tree)
    {
        FatImageSink sink(m_image);
        auto v = open(sink);
        ASSERT_TRUE(v);
        std::string error;
        ASSERT_TRUE(v->replaceContent(tree, openText, &error)) << error;
    }

    void expectFsckClean()
    {
        const std::string partition = (m_dir / "partition.img").string();
        ASSERT_TRUE(kxra::test::extractPartition(m_image, kStart * 512, partition));
        const ToolRun fsck = runTool({ "fsck.fat", "-n", "-v", partition });
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        EXPECT_NE(fsck.output.find(std::to_string(GetParam().fatBits) + " bit entries"), std::string::npos)
            << fsck.output;
        fs::remove(partition);
    }

    std::set<std::string> mtoolsPaths()
    {
        const ToolRun list = runTool({ "mdir", "-/", "-b", "-a", "-i", mtoolsImage(), "::/" });
        std::set<std::string> paths;
        std::istringstream in(list.output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("::/", 0) == 0)
                paths.insert(line.substr(3));
        return paths;
    }

    // The paths mattrib marks hidden.
    std::set<std::string> mtoolsHidden()
    {
        const ToolRun r = runTool({ "mattrib", "-/", "-i", mtoolsImage(), "::/" });
        std::set<std::string> hidden;
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);) {
            const std::size_t name = line.find("::/");
            if (name != std::string::npos && line.substr(0, name).find('H') != std::string::npos)
                hidden.insert(line.substr(name + 3));
        }
        return hidden;
    }

    kxra::test::TempDir m_dir;
    std::string m_image;
    uint64_t m_sectors = 0;
};

// Our reading of the tree: path -> (content or "/" for a folder, hidden).
using Reading = std::map<std::string, std::pair<std::string, bool>>;

void readAll(FatVolume& v, const std::vector<FatNode>& nodes, const std::string& at, Reading& out)
{
    for (const FatNode& n : nodes) {
        const std::string path = at + n.name;
        if (n.folder) {
            out[path + "/"] = { "/", n.hidden };
            readAll(v, n.children, path + "/", out);
            continue;
        }
        std::string content;
        std::string error;
        EXPECT_TRUE(v.readFile(
            n,
            [&](std::span<const uint8_t> piece) {
                content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                return true;
            },
            &error))
            << path << ": " << error;
        EXPECT_EQ(content.size(), n.size) << path;
        out[path] = { content, n.hidden };
    }
}

void expected(const std::vector<FatNewEntry>& tree, const std::string& at, Reading& out)
{
    for (const auto& e : tree) {
        const std::string path = at + e.name;
        if (e.folder) {
            out[path + "/"] = { "/", e.hidden };
            expected(e.children, path + "/", out);
        } else {
            out[path] = { e.source, e.hidden };
        }
    }
}

TEST_P(FatVolumeTest, ATreeWrittenIsWhatFsckMtoolsAndOurReaderFind)
{
    const auto tree = sampleTree();
    write(tree);
    expectFsckClean();

    // mtools reads names as UCS-2: a name beyond the Basic Multilingual Plane is left to
    // fsck.fat and our reader.
    std::set<std::string> paths;
    listPaths(tree, "", paths);
    paths.erase("emoji \xF0\x9F\x98\x80.txt");
    std::set<std::string> listed = mtoolsPaths();
    listed.erase("emoji __.txt");
    EXPECT_EQ(listed, paths);
    EXPECT_EQ(mtoolsHidden(), (std::set<std::string> { "Reports 2026", ".hidden-config" }));
    const ToolRun label = runTool({ "mlabel", "-s", "-i", mtoolsImage(), "::" });
    EXPECT_NE(label.output.find("KESTREL"), std::string::npos) << label.output;

    // mtools takes the same bytes out.
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    const ToolRun copied = runTool({ "mcopy", "-s", "-n", "-i", mtoolsImage(), "::", out.string() + "/" });
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_EQ(readText(out / "Reports 2026" / "quarterly report.bin"), pattern(70'000, 1));
    EXPECT_EQ(readText(out / "deep/a/b/c/file.txt"), pattern(5'000, 2));
    EXPECT_EQ(readText(out / utf8Path("\xCE\xA9mega.txt")), "greek\n");

    FatImageSink sink(m_image);
    auto v = open(sink);
    ASSERT_TRUE(v);
    std::vector<FatNode> nodes;
    std::string error;
    ASSERT_TRUE(v->readTree(nodes, &error)) << error;
    Reading found, wanted;
    readAll(*v, nodes, "", found);
    expected(tree, "", wanted);
    EXPECT_EQ(found, wanted);
    const auto notes
        = std::find_if(nodes.begin(), nodes.end(), [](const FatNode& n) { return n.name == "notes.txt"; });
    ASSERT_NE(notes, nodes.end());
    EXPECT_EQ(notes->modified, (FatDateTime { 2024, 2, 29, 13, 14, 16 }));
}

// A second tree replaces the first: nothing of the old names is left, the space is free
// again, and the file system is still sound.
TEST_P(FatVolumeTest, ReplacingLeavesNothingOfTheOldTree)
{
    write(sampleTree());
    uint32_t freeBefore = 0;
    {
        FatImageSink sink(m_image);
        freeBefore = open(sink)->freeClusters();
    }
    write({ file("only.txt", "alone\n") });
    expectFsckClean();
    EXPECT_EQ(mtoolsPaths(), (std::set<std::string> { "only.txt" }));
    FatImageSink sink(m_image);
    auto v = open(sink);
    EXPECT_GT(v->freeClusters(), freeBefore);
    EXPECT_EQ(v->freeClusters(), v->clusterCount() - 1 - (v->type() == FatType::Fat32 ? 1 : 0));
}

// A quick format empties the file system and gives it the label (none for "").
TEST_P(FatVolumeTest, AFormatLeavesAnEmptyFileSystemWithTheLabel)
{
    for (const auto& [label, shown] :
        { std::pair<const char*, const char*> { "User drv 2026", "USER DRV 20" }, { "", "" } }) {
        SCOPED_TRACE(label);
        write(sampleTree());
        {
            FatImageSink sink(m_image);
            auto v = open(sink);
            std::string error;
            ASSERT_TRUE(v->format(label, { 2026, 1, 2, 3, 4, 6 }, &error)) << error;
        }
        expectFsckClean();
        EXPECT_TRUE(mtoolsPaths().empty());
        const ToolRun listed = runTool({ "mlabel", "-s", "-i", mtoolsImage(), "::" });
        if (*shown)
            EXPECT_NE(listed.output.find(std::string("Volume label is ") + shown), std::string::npos)
                << listed.output;
        else
            EXPECT_NE(listed.output.find("has no label"), std::string::npos) << listed.output;
        FatImageSink sink(m_image);
        EXPECT_EQ(
            open(sink)->freeClusters(), open(sink)->clusterCount() - (GetParam().fatBits == 32 ? 1 : 0));
    }
}

// What mtools writes (case flags instead of a long name for lower-case 8.3 names, its
// own short names and long names) reads back name for name.
TEST_P(FatVolumeTest, ATreeWrittenByMtoolsReadsAsItsNames)
{
    const fs::path in = m_dir / "in";
    fs::create_directories(in / "Mixed Folder" / "sub");
    const std::map<std::string, std::string> files = { { "readme.txt", "lower 8.3\n" },
        { "Mixed Case.Txt", "m\n" }, { "Mixed Folder/sub/d\xC3\xA9j\xC3\xA0 vu.txt", "unicode\n" },
        { "UPPER.DAT", "u\n" }, { "Mixed Folder/big.bin", pattern(100'000, 3) } };
    for (const auto& [name, content] : files)
        std::ofstream(in / utf8Path(name), std::ios::binary) << content;
    const ToolRun copied = runTool({ "mcopy", "-s", "-Q", "-i", mtoolsImage(), (in / "readme.txt").string(),
        (in / "Mixed Case.Txt").string(), (in / "Mixed Folder").string(), (in / "UPPER.DAT").string(),
        "::/" });
    ASSERT_EQ(copied.exitCode, 0) << copied.output;

    FatImageSink sink(m_image);
    auto v = open(sink);
    std::vector<FatNode> nodes;
    std::string error;
    ASSERT_TRUE(v->readTree(nodes, &error)) << error;
    Reading found;
    readAll(*v, nodes, "", found);
    Reading wanted = { { "Mixed Folder/", { "/", false } }, { "Mixed Folder/sub/", { "/", false } } };
    for (const auto& [name, content] : files)
        wanted[name] = { content, false };
    EXPECT_EQ(found, wanted);
}

INSTANTIATE_TEST_SUITE_P(Makers, FatVolumeTest,
    ::testing::Values(ImageCase { "MkfsFat12", "mkfs.fat", 16'384, 12 },
        ImageCase { "MkfsFat16", "mkfs.fat", 131'072, 16 },
        ImageCase { "MkfsFat32", "mkfs.fat", 163'840, 32 }, ImageCase { "OursFat12", "ours", 32'679, 12 },
        ImageCase { "OursFat16", "ours", 131'072, 16 }, ImageCase { "OursFat32", "ours", 4'194'304, 32 }),
    [](const auto& info) { return std::string(info.param.name); });

// --- refusals: the tree is checked whole before anything is written ---

struct RefusalCase {
    const char* name;
    std::vector<FatNewEntry> tree;
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<FatNewEntry> manyFiles(int count)
{
    std::vector<FatNewEntry> tree;
    for (int i = 0; i < count; ++i)
        tree.push_back(file("F" + std::to_string(i), ""));
    return tree;
}

class FatRefusalTest : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(FatRefusalTest, WritesNothing)
{
    kxra::test::TempDir dir;
    const std::string image = (dir / "unit.img").string();
    constexpr uint32_t kSectors = 32'680; // the smallest FAT16 unit
    ASSERT_TRUE(FatImageSink::createSparse(image, kSectors));
    {
        FatImageSink sink(image);
        FatVolumeRequest request;
        request.sizeSectors = kSectors;
        request.label = "KESTREL";
        ASSERT_EQ(WriteFatVolume(sink, request, nullptr), 0);
    }
    const std::string before = readText(image);
    FatImageSink sink(image);
    std::string error;
    auto v = FatVolume::open(sink, kStart, kSectors - kStart, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_FALSE(v->replaceContent(GetParam().tree, openText, &error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_TRUE(readText(image) == before) << "the image was changed";
}

FatNewEntry sized(std::string name, uint64_t size)
{
    FatNewEntry e = file(std::move(name), "");
    e.size = size;
    return e;
}

INSTANTIATE_TEST_SUITE_P(Trees, FatRefusalTest,
    ::testing::Values(RefusalCase { "Colon", { file("a:b", "") }, "character FAT does not allow" },
        RefusalCase {
            "TrailingDot", { folder("x", { file("notes.", "") }) }, "x/notes.: its name ends in a dot" },
        RefusalCase { "TrailingSpace", { file("notes ", "") }, "ends in a dot or a space" },
        RefusalCase { "NotUtf8", { file("\xFF.txt", "") }, "not UTF-8" },
        RefusalCase { "Dot", { file(".", "") }, "no name" },
        RefusalCase { "TooLong", { file(std::string(256, 'y'), "") }, "longer than the 255" },
        RefusalCase { "CaseTwins", { file("Notes.txt", ""), file("NOTES.TXT", "") }, "only in case" },
        RefusalCase { "LatinCaseTwins", { file("\xC3\xA9t\xC3\xA9", ""), file("\xC3\x89T\xC3\x89", "") },
            "only in case" },
        RefusalCase { "CyrillicCaseTwins", { file("\xD0\xB4", ""), file("\xD0\x94", "") }, "only in case" },
        RefusalCase { "RootFull", manyFiles(512), "holds at most 512 entries" },
        RefusalCase { "UnitFull", { sized("huge.bin", 20ull << 20) }, "the unit is full" },
        RefusalCase { "FourGiB", { sized("dvd.iso", 1ull << 32) }, "larger than the 4 GiB" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- content that is not what its entry said, and broken file systems ---

class ShortReader : public FatContentReader {
public:
    explicit ShortReader(long long give)
        : m_left(give)
    {
    }
    long long read(std::span<uint8_t> buffer) override
    {
        const long long n = std::min<long long>(m_left, static_cast<long long>(buffer.size()));
        std::fill_n(buffer.begin(), n, uint8_t { 'z' });
        m_left -= n;
        return n;
    }

private:
    long long m_left;
};

class FatBrokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = (m_dir / "unit.img").string();
        ASSERT_TRUE(FatImageSink::createSparse(m_image, 65'536));
        FatImageSink sink(m_image);
        FatVolumeRequest request;
        request.sizeSectors = 65'536;
        ASSERT_EQ(WriteFatVolume(sink, request, nullptr), 0);
        auto v = volume(sink);
        ASSERT_TRUE(v);
        std::string error;
        ASSERT_TRUE(v->replaceContent(
            { folder("dir", { file("inner.bin", pattern(3'000, 4)) }), file("big.bin", pattern(9'000, 5)) },
            openText, &error))
            << error;
        std::vector<FatNode> nodes;
        ASSERT_TRUE(v->readTree(nodes, &error)) << error;
        m_dirCluster = nodes[0].firstCluster;
        m_bigCluster = nodes[1].firstCluster;
    }
    std::unique_ptr<FatVolume> volume(FatImageSink& sink)
    {
        std::string error;
        return FatVolume::open(sink, kStart, 65'536 - kStart, &error);
    }
    // FAT16 here: the first FAT starts after the reserved sectors.
    void patchFat(uint32_t cluster, uint16_t value)
    {
        FatImageSink sink(m_image);
        FatSector boot {};
        ASSERT_EQ(sink.readSectors(kStart, 1, boot.data()), 0);
        const uint32_t reserved = boot[14] | (boot[15] << 8), perFat = boot[22] | (boot[23] << 8);
        for (uint32_t copy = 0; copy < 2; ++copy)
            patch(uint64_t(kStart + reserved + copy * perFat) * 512 + 2 * cluster,
                { uint8_t(value), uint8_t(value >> 8) });
    }
    void patch(uint64_t offset, std::vector<uint8_t> bytes)
    {
        std::fstream f(m_image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string readEverything()
    {
        FatImageSink sink(m_image);
        auto v = volume(sink);
        if (!v)
            return "open failed";
        std::vector<FatNode> nodes;
        std::string error;
        if (!v->readTree(nodes, &error))
            return error;
        for (const FatNode& n : nodes)
            if (!n.folder
                && !v->readFile(
                    n, [](auto) { return true; }, &error))
                return error;
        return "";
    }

    kxra::test::TempDir m_dir;
    std::string m_image;
    uint32_t m_dirCluster = 0, m_bigCluster = 0;
};

TEST_F(FatBrokenTest, ContentThatIsNotWhatItsEntrySaidFailsTheWrite)
{
    for (const auto& [give, says] :
        { std::pair<long long, const char*> { 10, "became shorter" }, { 20, "grew" } }) {
        FatImageSink sink(m_image);
        auto v = volume(sink);
        std::string error;
        const auto opener
            = [give = give](const FatNewEntry&, std::string*) { return std::make_unique<ShortReader>(give); };
        EXPECT_FALSE(v->replaceContent({ sized("f.bin", 15) }, opener, &error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
}

TEST_F(FatBrokenTest, BrokenChainsAndFoldersAreErrors)
{
    ASSERT_EQ(readEverything(), "");
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* says;
    };
    const std::vector<Case> cases = {
        { "FileChainLoopsOnItself", [&] { patchFat(m_bigCluster + 1, static_cast<uint16_t>(m_bigCluster)); },
            "circle" },
        { "FileChainMeetsFreeCluster", [&] { patchFat(m_bigCluster, 0); }, "free or bad" },
        { "FileChainLeavesTheTable", [&] { patchFat(m_bigCluster, 0xFFF0); }, "leaves" },
        { "FolderContainsItself",
            [&] {
                // The entry of inner.bin (after "." and "..", its long-name piece) points at its own folder.
                FatImageSink sink(m_image);
                auto v = volume(sink);
                std::vector<FatNode> nodes;
                ASSERT_TRUE(v->readTree(nodes, nullptr));
                FatSector boot {};
                ASSERT_EQ(sink.readSectors(kStart, 1, boot.data()), 0);
                const uint32_t reserved = boot[14] | (boot[15] << 8), perFat = boot[22] | (boot[23] << 8);
                const uint64_t data = kStart + reserved + 2 * perFat + 32; // 512 root entries
                const uint64_t entry = (data + uint64_t(m_dirCluster - 2) * boot[13]) * 512 + 3 * 32;
                patch(entry + 11, { kFatFolder });
                patch(entry + 26, { uint8_t(m_dirCluster), uint8_t(m_dirCluster >> 8) });
            },
            "reached twice" },
        { "BootSectorGone",
            [&] {
                patch(kStart * 512 + 510, { 0, 0 });
            },
            "open failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.breakIt();
        EXPECT_NE(readEverything().find(c.says), std::string::npos) << readEverything();
    }
}

} // namespace
