#include "platform/linux/qt_settings_store.h"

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

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrel"), QStringLiteral(" ")))
{
}

QtSettingsStore::QtSettingsStore(const std::string& filePath)
    : m_settings(std::make_unique<QSettings>(q(filePath), QSettings::IniFormat))
{
}

QtSettingsStore::~QtSettingsStore() = default;

std::string QtSettingsStore::fileName() const
{
    return m_settings->fileName().toStdString();
}

std::optional<QVariant> QtSettingsStore::read(const std::string& section, const std::string& key)
{
    if (section.empty() || key.empty())
        return std::nullopt;
    m_settings->sync(); // another process (the tray program) may have written meanwhile
    QVariant value = m_settings->value(keyPath(section, key));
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
    if (section.empty() || key.empty())
        return false;
    m_settings->setValue(keyPath(section, key), value);
    return commit();
}

void QtSettingsStore::keepPrivate()
{
    const QFileInfo file(m_settings->fileName());
    ::chmod(QFile::encodeName(file.absoluteFilePath()).constData(), S_IRUSR | S_IWUSR);
}

std::string QtSettingsStore::openToOthers()
{
    const QFileInfo file(m_settings->fileName());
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
    const QFileInfo file(m_settings->fileName());
    if (!file.exists() && QDir().mkpath(file.absolutePath()))
        ::chmod(QFile::encodeName(file.absolutePath()).constData(), S_IRWXU);
    m_settings->sync();
    keepPrivate();
    if (m_settings->status() != QSettings::NoError) {
        KXRA_WARN() << "settings file cannot be written:" << m_settings->fileName().toStdString();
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
    if (section.empty())
        return false;
    m_settings->remove(q(section));
    return commit();
}

bool QtSettingsStore::removeKey(const std::string& section, const std::string& key)
{
    if (section.empty() || key.empty())
        return false;
    m_settings->remove(keyPath(section, key));
    return commit();
}

std::vector<std::string> QtSettingsStore::sections()
{
    m_settings->sync();
    std::vector<std::string> result;
    for (const QString& group : m_settings->childGroups())
        result.push_back(group.toStdString());
    return result;
}

} // namespace kxra::platform
