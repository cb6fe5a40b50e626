#include "app/file_version.h"
#include "app/pe_version_reader.h"
#include "app/version.h"
#include "pe_fixture.h"
#include "platform/file.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kxra::app;
using kxra::test::buildPe;
using kxra::test::PeFixtureOptions;
using kxra::test::RecordingUi;
using Texts = std::vector<std::string>;

namespace {

std::string writeFile(
    const kxra::test::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    auto path = (dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<std::uint8_t> withMarker(const std::string& version)
{
    // Our own executables: somewhere in the binary, a terminated marker text.
    std::string body = std::string("\x7f"
                                   "ELF junk KXRA-FILEVERSION=\0more ",
                           32)
        + "KXRA-FILEVERSION=" + version;
    std::vector<std::uint8_t> bytes(body.begin(), body.end());
    bytes.push_back(0);
    bytes.push_back(0x55);
    return bytes;
}

TEST(VersionNumbers, CompactNumberTakesCharactersZeroThreeSixAndNine)
{
    struct Case {
        const char* text;
        int number;
    };
    const Case cases[] = {
        { "1, 8, 0, 8", 1808 },
        { "1, 10, 0, 0", 1100 }, // characters 0,3,6,9 are '1', '1', blank, blank
        { "1, 5, 1, 0", 1510 },
        { "0, 0, 0, 0", 0 },
        { "2, 0", 2000 },
        { "", 0 },
        { "x, 1, 2, 3", 123 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactVersionNumber(c.text), c.number) << c.text;
}

TEST(VersionNumbers, DottedNumberJoinsTheFourComponents)
{
    struct Case {
        const char* text;
        std::optional<int> number;
    };
    const Case cases[] = {
        { "3.5.0.1012", 3501012 }, { "1.6.0.1091", 1601091 }, { "2.1", 2100 },
        { "1, 8, 0, 8", 1000 }, // commas end the parse after the first component
        { "abc", 0 }, { "99999.99999.1.1", std::nullopt }, // joined, it does not fit an int
        { "99999999999.0.0.0", std::nullopt }, // a component that does not fit an int
    };
    for (const auto& c : cases)
        EXPECT_EQ(dottedVersionNumber(c.text), c.number) << c.text;
}

TEST(GetMyFileVersion, ReadsTheMarkerOfOurOwnExecutables)
{
    kxra::test::TempDir dir;
    struct Case {
        std::string version;
        int number;
    };
    for (const Case& c : { Case { "1, 8, 0, 8", 1808 }, Case { "1, 10, 0, 0", 1100 } }) {
        RecordingUi ui;
        int number = 0;
        std::string text;
        ASSERT_EQ(
            GetMyFileVersion(ui, writeFile(dir, "VADEVODO.exe", withMarker(c.version)), &number, &text), 1);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(text, c.version);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(GetMyFileVersion, ReadsThisVeryProgram)
{
    const std::string self = kxra::platform::ownExecutablePath();
    ASSERT_FALSE(self.empty());
    RecordingUi ui;
    int number = 0;
    std::string text;
    ASSERT_EQ(GetMyFileVersion(ui, self, &number, &text), 1) << ownVersionMarker();
    EXPECT_EQ(number, ProgramCompactVersion);
    EXPECT_EQ(text, ProgramFileVersionText);
}

TEST(GetMyFileVersion, ReportsEachFailureWithTheSystemsText)
{
    kxra::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Texts messages;
    };
    PeFixtureOptions english;
    english.table = "040904b0";
    auto outside = buildPe();
    kxra::test::put32(outside.bytes, outside.dataEntryRvaField, 0x7FFFF000);
    const Case cases[] = {
        { "no record", { 'j', 'u', 'n', 'k' },
            { "SYSTEM-ERROR: GetFileVersionInfoSize", "SYSTEM-ERROR: GetFileVersionInfo",
                "SYSTEM-ERROR: VerQueryValue" } },
        { "record outside the file", outside.bytes,
            { "SYSTEM-ERROR: GetFileVersionInfo", "SYSTEM-ERROR: VerQueryValue" } },
        { "no Japanese block", buildPe(english).bytes, { "SYSTEM-ERROR: VerQueryValue" } },
        { "version zero", withMarker("0, 0, 0, 0"), { "SYSTEM-ERROR: get version" } },
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        int number = -1;
        std::string text;
        EXPECT_EQ(GetMyFileVersion(ui, writeFile(dir, "f.exe", c.bytes), &number, &text), 0) << c.name;
        EXPECT_EQ(ui.texts(), c.messages) << c.name;
        for (const auto& message : ui.messages)
            EXPECT_EQ(message.caption, "Error");
    }
    RecordingUi ui;
    int number = 0;
    std::string text;
    EXPECT_EQ(GetMyFileVersion(ui, (dir / "missing.exe").string(), &number, &text), 0);
    EXPECT_EQ(ui.messages.size(), 3u);
}

TEST(GetMyFileVersion, ReadsTheJapaneseBlockOfAPeFile)
{
    kxra::test::TempDir dir;
    for (bool plus : { false, true }) {
        PeFixtureOptions options;
        options.pe32Plus = plus;
        RecordingUi ui;
        int number = 0;
        std::string text;
        ASSERT_EQ(GetMyFileVersion(ui, writeFile(dir, "pe.exe", buildPe(options).bytes), &number, &text), 1);
        EXPECT_EQ(number, 1808);
        EXPECT_EQ(text, "1, 8, 0, 8");
    }
}

TEST(GetFileVersionNumber, FollowsTheTranslationToTheFileVersion)
{
    kxra::test::TempDir dir;
    PeFixtureOptions options;
    options.table = "040904B0"; // block names compare without regard to case
    options.language = 0x0409;
    options.fileVersion = "3.5.0.1012";
    RecordingUi ui;
    int number = 0;
    std::string text;
    ASSERT_EQ(
        GetFileVersionNumber(ui, writeFile(dir, "TmSync.exe", buildPe(options).bytes), &number, &text), 1);
    EXPECT_EQ(number, 3501012);
    EXPECT_EQ(text, "3.5.0.1012");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(GetFileVersionNumber, ReportsEachFailure)
{
    kxra::test::TempDir dir;
    PeFixtureOptions noTranslation;
    noTranslation.withTranslation = false;
    PeFixtureOptions otherLanguage;
    otherLanguage.language = 0x0409;
    PeFixtureOptions zero;
    zero.fileVersion = "0.0.0.0";
    auto outside = buildPe();
    kxra::test::put32(outside.bytes, outside.dataEntrySizeField, 0x10000);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int result;
        Texts messages;
    };
    const Case cases[] = {
        { "no record: empty text, result 1", { 'M', 'Z' }, 1, { "SYSTEM-ERROR: GetFileVersionInfoSize" } },
        { "record outside the file", outside.bytes, 0, { "SYSTEM-ERROR: GetFileVersionInfo" } },
        { "no translation", buildPe(noTranslation).bytes, 0, { "SYSTEM-ERROR: VerQueryValue" } },
        { "translation names a missing block", buildPe(otherLanguage).bytes, 0,
            { "SYSTEM-ERROR: VerQueryValue: FileVersion" } },
        { "version zero", buildPe(zero).bytes, 0, { "SYSTEM-ERROR: get version" } },
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        int number = 0;
        std::string text = "previous";
        EXPECT_EQ(GetFileVersionNumber(ui, writeFile(dir, "f.exe", c.bytes), &number, &text), c.result)
            << c.name;
        EXPECT_EQ(ui.texts(), c.messages) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(text, "");
        }
    }
}

TEST(PeVersionReader, EveryTruncationFailsCleanly)
{
    auto fixture = buildPe();
    std::vector<std::uint8_t> block;
    ASSERT_EQ(readPeVersionBlock(fixture.bytes, block), PeVersionResult::Found);
    for (std::size_t length = 0; length < fixture.bytes.size(); ++length) {
        std::span<const std::uint8_t> cut(fixture.bytes.data(), length);
        auto result = readPeVersionBlock(cut, block);
        if (length < fixture.blockOffset + 6) {
            EXPECT_NE(result, PeVersionResult::Found) << length;
        }
        if (result == PeVersionResult::Found) { // only the padding after the block was cut
            EXPECT_EQ(queryVersionString(block, "041104b0", "FileVersion"), "1, 8, 0, 8");
        }
    }
}

TEST(PeVersionReader, OffsetsPointingOutsideTheFileAreRefused)
{
    struct Case {
        const char* name;
        std::size_t PeFixtureField;
        std::uint32_t value;
        PeVersionResult result;
    };
    auto base = buildPe();
    const Case cases[] = {
        { "PE header beyond the end", base.peOffsetField, 0xFFFFFFF0u, PeVersionResult::NoRecord },
        { "section raw data beyond the end", base.sectionRawOffsetField, 0x7FFFFFFFu,
            PeVersionResult::NoRecord },
        { "resource directory in no section", base.resourceRvaField, 0x90000000u, PeVersionResult::NoRecord },
        { "data entry outside", base.dataEntryRvaField, 0xFFFFFFFFu, PeVersionResult::Unreadable },
        { "data size beyond the section", base.dataEntrySizeField, 0xFFFFFFF0u, PeVersionResult::Unreadable },
    };
    for (const auto& c : cases) {
        auto fixture = buildPe();
        kxra::test::put32(fixture.bytes, c.PeFixtureField, c.value);
        std::vector<std::uint8_t> block;
        EXPECT_EQ(readPeVersionBlock(fixture.bytes, block), c.result) << c.name;
        EXPECT_TRUE(block.empty()) << c.name;
    }
}

TEST(PeVersionReader, BrokenNodeLengthsInTheVersionBlockGiveNothing)
{
    auto fixture = buildPe();
    std::vector<std::uint8_t> block;
    ASSERT_EQ(readPeVersionBlock(fixture.bytes, block), PeVersionResult::Found);
    // Every 16-bit field of the block set to extreme values in turn: never a read outside,
    // never an endless walk.
    for (std::size_t at = 0; at + 1 < block.size(); at += 2) {
        for (std::uint16_t value : { std::uint16_t(0), std::uint16_t(5), std::uint16_t(0xFFFF) }) {
            auto broken = block;
            kxra::test::put16(broken, at, value);
            (void)queryVersionString(broken, "041104b0", "FileVersion");
            (void)queryTranslation(broken);
        }
    }
    EXPECT_EQ(queryVersionString(block, "041104b0", "FileVersion"), "1, 8, 0, 8");
}

TEST(PeVersionReader, EveryByteFlipOfTheImageIsSurvived)
{
    const auto fixture = buildPe();
    // The section table's one entry ends 40 bytes after its start; from there to the
    // section's raw data is padding, like the DOS stub between "MZ" and e_lfanew.
    const std::size_t sectionTableEnd = fixture.sectionRawOffsetField - 20 + 40;
    const std::size_t sectionData = fixture.blockOffset - 0x58;
    for (std::size_t at = 0; at < fixture.blockOffset; ++at) {
        SCOPED_TRACE(at);
        auto broken = fixture.bytes;
        broken[at] ^= 0xFF;
        std::vector<std::uint8_t> block;
        const PeVersionResult result = readPeVersionBlock(broken, block);
        const bool unread
            = (at >= 2 && at < fixture.peOffsetField) || (at >= sectionTableEnd && at < sectionData);
        if (at < 2) {
            EXPECT_EQ(result, PeVersionResult::NoRecord) << "no MZ, no record";
        } else if (unread) {
            ASSERT_EQ(result, PeVersionResult::Found) << "bytes nobody reads change nothing";
            EXPECT_EQ(queryVersionString(block, "041104b0", "FileVersion"), "1, 8, 0, 8");
        }
        if (result == PeVersionResult::Found) {
            // Whatever block a flip leads to lies inside the file and holds either no
            // version or the one the image carries.
            EXPECT_LE(block.size(), broken.size());
            const auto version = queryVersionString(block, "041104b0", "FileVersion");
            if (version) {
                EXPECT_EQ(*version, "1, 8, 0, 8");
            }
        }
    }
}

// Values are UTF-16 in the file and UTF-8 for us; a surrogate without its partner is
// U+FFFD, not a byte sequence that is not UTF-8.
TEST(PeVersionReader, ValuesAreReadAsUtf8)
{
    struct Case {
        const char* name;
        std::u16string value;
        std::string expected;
    };
    const Case cases[] = {
        { "ASCII", u"1, 8, 0, 8", "1, 8, 0, 8" },
        { "Japanese", u"\u30d0\u30fc\u30b8\u30e7\u30f3 2",
            "\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3 2" },
        { "surrogate pair", u"\U0001D11E", "\xf0\x9d\x84\x9e" },
        { "lone high surrogate", std::u16string(1, char16_t(0xD834)) + u"x", "\xef\xbf\xbdx" },
        { "lone low surrogate", std::u16string(1, char16_t(0xDD1E)), "\xef\xbf\xbd" },
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> value;
        for (char16_t unit : c.value) {
            value.push_back(static_cast<std::uint8_t>(unit));
            value.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        value.insert(value.end(), { 0, 0 });
        using kxra::test::versionNode;
        const auto entry = versionNode("FileVersion", 1, value, static_cast<std::uint16_t>(value.size() / 2));
        const auto table = versionNode("041104b0", 1, {}, 0, { entry });
        const auto strings = versionNode("StringFileInfo", 1, {}, 0, { table });
        std::vector<std::uint8_t> fixed(52, 0);
        const auto block = versionNode("VS_VERSION_INFO", 0, fixed, 52, { strings });
        EXPECT_EQ(queryVersionString(block, "041104b0", "FileVersion"), c.expected) << c.name;
    }
}

} // namespace
