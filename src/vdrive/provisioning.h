#pragma once

// Provisioning: writes a new drive folder in the state the administrator's tool
// leaves a drive, and the administrator's own services (pin codes, reading a
// Password-Recovery file).

#include "vdrive/drive_state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kxra::vdrive {

struct ModelInfo {
    std::string name;
    std::uint16_t storagePid;
    std::uint16_t hidPid;
};
// The models a drive can be: those of the tool's model table (app/models.h), by their
// name or the name the messages list ("QVX7-PKDLU3" for "QVX7PKDLU3").
std::optional<ModelInfo> findModel(const std::string& name);
// The antivirus model whose storage or HID product id this is.
std::optional<ModelInfo> antivirusModelOf(unsigned long productId);

struct CreateOptions {
    std::string model = "QVX7-PKDL";
    std::string serial; // empty: a random one
    bool adminKey = true;
    std::optional<std::string> initialPassword;
    bool firstUseChange = true; // with an initial password
    bool caseInsensitive = false;
    int minLength = 4, minLetters = 0, minDigits = 0, minSymbols = 0;
    int failLimit = 10;
    std::uint32_t pinBase = 0;
    bool recoveryAllowed = false;
    int validityDays = 0;
    std::optional<std::uint32_t> usageExpiry; // seconds since 1970
    bool wipeOnExpiry = false;
    std::vector<std::string> permittedFiles;
    bool anyFile = false;
    std::optional<std::pair<int, int>> minVersion;
    std::string program;
    std::string idName;
    // Present: the drive uses hints and this is the initial one (page 1 and page 5).
    std::optional<std::string> hint;
    std::uint64_t userSectors = 131072; // 64 MiB
    std::uint64_t manageSectors = 32768; // 16 MiB
    bool recordInPage13 = false;
    bool fresh = false;
    std::string accessCode = "QM864";
    int idForm = 2;
    std::uint16_t vendorId = kDefaultVendorId;
    std::uint32_t now = 0; // creation time; 0 = the clock
    bool changeForbidden = false; // page 3 byte 16: the user may not change the password
    // Files put into AntiVirus/ on the management unit (empty: none).
    std::string antivirusProgram; // as TmSync.exe
    std::string antivirusSettings; // as USBProtect.ini
};

bool createDrive(const std::filesystem::path& dir, const CreateOptions& options, std::string* error);

// The password block: at most 16 characters, zero-filled to 64 bytes, upper-cased
// when the drive's passwords are not case-sensitive.
std::array<std::uint8_t, 64> passwordBlock(const std::string& password, bool caseInsensitive);

struct AdminKey {
    std::string n, e, d; // big-endian hex
};
std::optional<AdminKey> readAdminKey(const DrivePaths& paths, std::string* error);

struct RecoveredFile {
    std::string password;
    std::uint32_t userId = 0;
    std::string idName;
    std::array<std::array<std::uint8_t, 512>, 5> logPages {}; // pages 7..11, decrypted
};
// Decrypts a 3,072-byte Password-Recovery file with the administrator's key.
std::optional<RecoveredFile> readRecoveryFile(
    const std::vector<std::uint8_t>& file, const AdminKey& key, std::string* error);

// "YYYY-MM-DD" as seconds since 1970 (midnight UTC).
std::optional<std::uint32_t> parseDate(const std::string& text);

} // namespace kxra::vdrive
