#include "platform/fake/fake_settings_store.h"
#include "platform/linux/qt_settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>
#include <sstream>

using namespace kxra::platform;

namespace {

void writeSample(SettingsStore& store)
{
    ASSERT_TRUE(store.writeInt("autorun", "Enable", 1));
    ASSERT_TRUE(store.writeString("autorun", "Drive", "QVX7-PKDL"));
    ASSERT_TRUE(store.writeBytes("entry1", "Key", { 0x00, 0xFF, 0x0A, 0x5B, 0x3D, 0x00 }));
    ASSERT_TRUE(store.writeString("entry2", "Name", "PC with [brackets] = signs; and \"quotes\""));
}

void expectSample(SettingsStore& store)
{
    EXPECT_EQ(store.readInt("autorun", "Enable"), 1);
    EXPECT_EQ(store.readString("autorun", "Drive"), "QVX7-PKDL");
    EXPECT_EQ(store.readBytes("entry1", "Key"),
        (std::vector<unsigned char> { 0x00, 0xFF, 0x0A, 0x5B, 0x3D, 0x00 }));
    EXPECT_EQ(store.readString("entry2", "Name"), "PC with [brackets] = signs; and \"quotes\"");
    EXPECT_EQ(store.readString("entry1", "Missing"), std::nullopt);
    EXPECT_EQ(store.readInt("autorun", "Drive"), std::nullopt); // not a number
    EXPECT_EQ(store.readString("Autorun", "Enable"), std::nullopt); // sections keep their case
    EXPECT_EQ(store.sections(), (std::vector<std::string> { "autorun", "entry1", "entry2" }));
}

TEST(QtSettingsStore, KeepsTheUsersSettingsInTheirSectionsUnderKestrel)
{
    kxra::test::TempDir dir;
    QSettings::setPath(
        QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.path().string()));
    {
        QtSettingsStore store;
        EXPECT_EQ(store.fileName(), (dir / "Kestrel/ .ini").string());
        writeSample(store);
    }
    QtSettingsStore reread; // a later process
    expectSample(reread);

    std::ifstream file(dir / "Kestrel/ .ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[autorun]"), std::string::npos);
    EXPECT_NE(text.str().find("[entry1]"), std::string::npos);

    EXPECT_TRUE(reread.removeSection("entry1"));
    EXPECT_TRUE(reread.removeKey("autorun", "Drive"));
    QtSettingsStore third;
    EXPECT_EQ(third.sections(), (std::vector<std::string> { "autorun", "entry2" }));
    EXPECT_EQ(third.readString("autorun", "Drive"), std::nullopt);
    EXPECT_EQ(third.readInt("autorun", "Enable"), 1);
}

// A settings file that cannot be written, also by root (CI runs as root): its folder is
// a regular file.
TEST(QtSettingsStore, AnUnwritableFileIsReported)
{
    kxra::test::TempDir dir;
    std::ofstream(dir / "blocker") << "not a folder";
    QtSettingsStore store((dir / "blocker/settings.ini").string());
    EXPECT_FALSE(store.writeInt("autorun", "Enable", 1));
}

TEST(FakeSettingsStore, BehavesLikeTheFile)
{
    FakeSettingsStore store;
    writeSample(store);
    expectSample(store);
    store.failWrites(true);
    EXPECT_FALSE(store.writeInt("autorun", "Enable", 0));
}

} // namespace
