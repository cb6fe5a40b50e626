#pragma once

#include "platform/settings_store.h"

#include <QSettings>
#include <memory>

namespace kxra::platform {

// The user's settings file through QSettings: organisation "Kestrel", application " "
// (the application title is a single space), one group per section, keys as given.
// On Linux the file is $XDG_CONFIG_HOME/Kestrel/ .ini.
class QtSettingsStore : public SettingsStore {
public:
    QtSettingsStore();
    // A store on an explicit file (tests, tools).
    explicit QtSettingsStore(const std::string& filePath);
    ~QtSettingsStore() override;

    std::optional<std::string> readString(const std::string& section, const std::string& key) override;
    std::optional<long long> readInt(const std::string& section, const std::string& key) override;
    std::optional<std::vector<unsigned char>> readBytes(
        const std::string& section, const std::string& key) override;
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override;
    bool writeInt(const std::string& section, const std::string& key, long long value) override;
    bool writeBytes(
        const std::string& section, const std::string& key, const std::vector<unsigned char>& value) override;
    bool removeSection(const std::string& section) override;
    bool removeKey(const std::string& section, const std::string& key) override;
    std::vector<std::string> sections() override;
    std::string openToOthers() override;

    std::string fileName() const;
    // "" while the file is missing or a regular file of a sane size; else why it is not
    // read or written (a FIFO, a device, a huge file): the store then holds nothing.
    std::string unusable();

private:
    // The QSettings over the file, made when first needed and only while the file is
    // usable: QSettings reads the whole file, and a FIFO in its place would block it.
    QSettings* settings();
    std::optional<QVariant> read(const std::string& section, const std::string& key);
    [[nodiscard]] bool write(const std::string& section, const std::string& key, const QVariant& value);
    bool commit();
    // The file 0600 (its folder is made 0700): the settings may hold AutoLogin keys.
    void keepPrivate();

    std::string m_path;
    bool m_explicitPath = false;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace kxra::platform
