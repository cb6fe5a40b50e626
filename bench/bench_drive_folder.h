#pragma once

// The scratch folder of a benchmark's virtual drive: a fresh folder under the temporary
// folder with the drive in drive/ plugged into the bus in bus/, the password "Secret-42"
// registered, no change asked at first use. Removed with the object.

#include "vdrive/drive_access.h"
#include "vdrive/provisioning.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kxra::bench {

class BenchDriveFolder {
public:
    BenchDriveFolder(const std::string& name, const std::string& serial)
        : m_root(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(bus());
        vdrive::CreateOptions options;
        options.serial = serial;
        options.initialPassword.emplace("Secret-42");
        options.firstUseChange = false;
        std::string error;
        const vdrive::DrivePaths paths { m_root / "drive" };
        if (!vdrive::createDrive(paths.dir, options, &error)
            || !vdrive::plugDrive(paths, bus(), false, &error))
            throw std::runtime_error(error);
    }
    ~BenchDriveFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    BenchDriveFolder(const BenchDriveFolder&) = delete;
    BenchDriveFolder& operator=(const BenchDriveFolder&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path bus() const { return m_root / "bus"; }

private:
    std::filesystem::path m_root;
};

} // namespace kxra::bench
