#include "antivirus/start_antivirus.h"

#include "antivirus/antivirus_files.h"
#include "antivirus/wait_remove_setting.h"
#include "app/host_utilities.h"
#include "app/ui_port.h"
#include "platform/clock.h"
#include "platform/file_attributes.h"
#include "platform/log.h"
#include "platform/process_control.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace kxra::antivirus {

namespace fs = std::filesystem;

namespace {

// "<name>.<seconds in lower-case hex>", the name a file in the folder's way moves to.
std::string asideName(const fs::path& path, std::time_t seconds)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%x", static_cast<unsigned>(seconds));
    return path.string() + suffix;
}

bool markHidden(AntivirusHost host, const fs::path& folder)
{
    int error = 0;
    platform::File handle = platform::File::open(
        folder.string(), platform::FileOpen { .noLink = true, .folder = true }, &error);
    if (!handle.valid()) {
        KXRA_WARN() << "antivirus: the working folder cannot be opened" << error;
        return false;
    }
    return host.attributes.setHidden(handle, folder.string());
}

std::optional<std::string> readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The new content goes to a file beside the old one and replaces it in one rename, so
// a failure at any point leaves the old settings as they were.
bool replaceWhole(const fs::path& path, const std::string& bytes)
{
    const fs::path temporary = path.string() + ".kxra-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// Setting WaitRemove when it reads 0 (the read-only mark cleared first, as the
// Windows profile writer cannot write through it).
void setWaitRemove(const fs::path& settings)
{
    const auto bytes = readWhole(settings);
    if (!bytes) {
        KXRA_WARN() << "antivirus: the settings file cannot be read";
        return;
    }
    if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFF
        && static_cast<unsigned char>((*bytes)[1]) == 0xFE) {
        KXRA_WARN() << "antivirus: the settings file is UTF-16; WaitRemove left as it is";
        return;
    }
    const auto updated = withWaitRemoveSet(*bytes);
    if (!updated)
        return;
    std::error_code ec;
    fs::permissions(settings, fs::perms::owner_write, fs::perm_options::add, ec);
    if (!replaceWhole(settings, *updated))
        KXRA_WARN() << "antivirus: WaitRemove cannot be written to the settings file";
}

} // namespace

bool PrepareWorkingFolder(AntivirusHost host, const std::string& userMountPoint)
{
    if (app::CanWriteDrive(host.volumes, userMountPoint) != 0) {
        KXRA_LOG() << "antivirus: the user unit is not writable; not started";
        return false;
    }
    const fs::path folder = fs::path(userMountPoint) / kWorkingFolder;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::is_directory(status)) {
        if (fs::exists(status)) {
            const std::string aside = asideName(folder, host.clock.wallTime());
            fs::rename(folder, aside, ec);
            if (ec) {
                KXRA_WARN() << "antivirus: the file in the working folder's way cannot be moved aside"
                            << ec.value();
                return false;
            }
            KXRA_LOG() << "antivirus: a file named like the working folder moved to" << aside.c_str();
        }
        if (!fs::create_directory(folder, ec) || ec) {
            KXRA_WARN() << "antivirus: the working folder cannot be made" << ec.value();
            return false;
        }
    }
    if (!markHidden(host, folder)) {
        KXRA_LOG() << "antivirus: the working folder cannot be hidden; not started";
        return false;
    }
    return true;
}

void PrepareSettingsFile(AntivirusHost host, const AntivirusUnits& units)
{
    const fs::path settings = fs::path(units.userMountPoint) / kWorkingFolder / kSettingsName;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(settings, ec))) {
        const fs::path source = fs::path(units.manageMountPoint) / kProgramFolder / kSettingsName;
        const bool copied = !units.manageMountPoint.empty() && !units.userMountPoint.empty()
            && fs::copy_file(source, settings, fs::copy_options::none, ec) && !ec;
        if (!copied) {
            host.ui.showMessage(app::UiMessage {
                0, {}, "CopyFile of " + settings.string() + " failed", "Error", app::MessageIcon::None });
            return;
        }
    }
    setWaitRemove(settings);
}

AntivirusStart StartAntivirus(AntivirusHost host, const AntivirusUnits& units)
{
    if (!PrepareWorkingFolder(host, units.userMountPoint))
        return AntivirusStart::FolderNotReady;
    PrepareSettingsFile(host, units);
    const fs::path folder = fs::path(units.manageMountPoint) / kProgramFolder;
    std::string why;
    if (!host.processes.launchWithDefaultHandler((folder / kProgramName).string(), folder.string(), &why)) {
        KXRA_LOG() << "antivirus: not started:" << why.c_str();
        return AntivirusStart::NotStarted;
    }
    return AntivirusStart::Started;
}

} // namespace kxra::antivirus
