#include "platform/linux/qt_settings_store.h"

#include "platform/file_checks.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace kxra::platform {

namespace {
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}
QString keyPath(const std::string& section, const std::string& key)
{
    return q(section) + QLatin1Char('/') + q(key);
}
} // namespace

namespace {

// Far more than ten AutoLogin entries and the other sections take.
constexpr std::uint64_t kMaxSettingsBytes = 1 << 20;

// Where QSettings keeps organisation "Kestrel", application " " in the user scope, told
// without opening that file: QSettings reads its file as it is made, so the folder is
// asked of a settings object of another application name beside it.
std::string userSettingsPath()
{
    const QSettings beside(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrel"), QStringLiteral("kxra-where"));
    return (QFileInfo(beside.fileName()).path() + QStringLiteral("/ .ini")).toStdString();
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : m_path(userSettingsPath())
{
}

QtSettingsStore::QtSettingsStore(const std::string& filePath)
    : m_path(filePath)
    , m_explicitPath(true)
{
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::unusable()
{
    return notARegularFile(m_path, true, kMaxSettingsBytes);
}

QSettings* QtSettingsStore::settings()
{
    if (!unusable().empty())
        return nullptr;
    if (!m_settings) {
        m_settings = m_explicitPath ? std::make_unique<QSettings>(q(m_path), QSettings::IniFormat)
                                    : std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        QStringLiteral("Kestrel"), QStringLiteral(" "));
        m_path = m_settings->fileName().toStdString();
    }
    return m_settings.get();
}

std::string QtSettingsStore::fileName() const
{
    return m_path;
}

std::optional<QVariant> QtSettingsStore::read(const std::string& section, const std::string& key)
{
    if (section.empty() || key.empty())
        return std::nullopt;
    QSettings* store = settings();
    if (store == nullptr)
        return std::nullopt;
    store->sync(); // another process (the tray program) may have written meanwhile
    QVariant value = store->value(keyPath(section, key));
    if (!value.isValid())
        return std::nullopt;
    return value;
}

std::optional<std::string> QtSettingsStore::readString(const std::string& section, const std::string& key)
{
    auto value = read(section, key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QByteArray)
        return value->toByteArray().toStdString();
    return value->toString().toStdString();
}

std::optional<long long> QtSettingsStore::readInt(const std::string& section, const std::string& key)
{
    auto value = read(section, key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    long long number = value->toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<std::vector<unsigned char>> QtSettingsStore::readBytes(
    const std::string& section, const std::string& key)
{
    auto value = read(section, key);
    if (!value)
        return std::nullopt;
    QByteArray bytes
        = value->typeId() == QMetaType::QByteArray ? value->toByteArray() : value->toString().toUtf8();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

bool QtSettingsStore::write(const std::string& section, const std::string& key, const QVariant& value)
{
    QSettings* store = settings();
    if (section.empty() || key.empty() || store == nullptr)
        return false;
    store->setValue(keyPath(section, key), value);
    return commit();
}

void QtSettingsStore::keepPrivate()
{
    const QFileInfo file(q(fileName()));
    ::chmod(QFile::encodeName(file.absoluteFilePath()).constData(), S_IRUSR | S_IWUSR);
}

std::string QtSettingsStore::openToOthers()
{
    const QFileInfo file(q(fileName()));
    struct stat fileStat { };
    if (::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &fileStat) != 0)
        return {}; // no file yet: nothing to read
    struct stat folderStat { };
    const bool folderOpen = ::stat(QFile::encodeName(file.absolutePath()).constData(), &folderStat) == 0
        && (folderStat.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if ((fileStat.st_mode & (S_IRWXG | S_IRWXO)) != 0 || folderOpen)
        return file.absoluteFilePath().toStdString();
    return {};
}

bool QtSettingsStore::commit()
{
    // The folder is made private before the file appears in it.
    const QFileInfo file(q(fileName()));
    if (!file.exists() && QDir().mkpath(file.absolutePath()))
        ::chmod(QFile::encodeName(file.absolutePath()).constData(), S_IRWXU);
    QSettings* store = settings();
    if (store == nullptr)
        return false;
    store->sync();
    keepPrivate();
    if (store->status() != QSettings::NoError) {
        KXRA_WARN() << "settings file cannot be written:" << store->fileName().toStdString();
        return false;
    }
    return true;
}

bool QtSettingsStore::writeString(
    const std::string& section, const std::string& key, const std::string& value)
{
    return write(section, key, q(value));
}

bool QtSettingsStore::writeInt(const std::string& section, const std::string& key, long long value)
{
    return write(section, key, QVariant::fromValue(value));
}

bool QtSettingsStore::writeBytes(
    const std::string& section, const std::string& key, const std::vector<unsigned char>& value)
{
    QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    return write(section, key, bytes);
}

bool QtSettingsStore::removeSection(const std::string& section)
{
    QSettings* store = settings();
    if (section.empty() || store == nullptr)
        return false;
    store->remove(q(section));
    return commit();
}

bool QtSettingsStore::removeKey(const std::string& section, const std::string& key)
{
    QSettings* store = settings();
    if (section.empty() || key.empty() || store == nullptr)
        return false;
    store->remove(keyPath(section, key));
    return commit();
}

std::vector<std::string> QtSettingsStore::sections()
{
    std::vector<std::string> result;
    QSettings* store = settings();
    if (store == nullptr)
        return result;
    store->sync();
    for (const QString& group : store->childGroups())
        result.push_back(group.toStdString());
    return result;
}

} // namespace kxra::platform
