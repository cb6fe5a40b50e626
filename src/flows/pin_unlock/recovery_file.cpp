#include "flows/pin_unlock/recovery_file.h"

#include "drive/big_number.h"
#include "drive/drive_identity.h"
#include "drive/hap_autologin.h"
#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "drive/secure_random.h"
#include "platform/private_file.h"
#include "platform/secure_memory.h"
#include "strings/message_ids.h"
#include "transport/byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kxra::flows {

namespace {

constexpr std::array<std::uint8_t, 8> kMark { 'K', 'E', 'S', 'T', 'R', 'E', 'L', 0 };
constexpr std::size_t kLogRecords = 21;
constexpr std::size_t kLogRecordSize = 24;
constexpr std::size_t kSaltDraws = 12;

int fail(
    RecoveryFileBytes& out, app::UiMessage* message, int result, const char* text, const char* caption = "")
{
    platform::secureWipe(out.data(), out.size());
    if (message != nullptr) {
        *message = app::UiMessage {};
        message->text = text;
        message->caption = caption;
    }
    return result;
}

// One value 0..32767 as two bytes, least significant first.
bool drawSalt(std::uint8_t* to)
{
    bool ok = true;
    const std::uint32_t value = drive::secureRandomRange(0, 32767, &ok);
    to[0] = static_cast<std::uint8_t>(value & 0xFF);
    to[1] = static_cast<std::uint8_t>(value >> 8);
    return ok;
}

// Encrypts 64 bytes at from into 64 bytes at to with the administrator's key.
bool encryptBlock(const std::uint8_t* from, std::uint8_t* to, const drive::BigNumber& exponent,
    const drive::BigNumber& modulus, bool driveFound)
{
    drive::BigNumber plain {};
    drive::BigNumber cipher {};
    std::copy_n(from, plain.size(), plain.begin());
    const int result = drive::EXP_MOD_REV(plain, exponent, modulus, cipher, driveFound);
    std::copy(cipher.begin(), cipher.end(), to);
    platform::secureWipe(plain.data(), plain.size());
    return result == drive::ExpModOk;
}

} // namespace

int buildRecoveryFile(drive::DriveContext& context, const app::DeviceRef& device, RecoveryFileBytes& out,
    app::UiMessage* message)
{
    constexpr const char* kLoadFailed = "SYSTEM-ERROR: SDM_LoadPage";
    constexpr const char* kEncryptFailed = "SYSTEM-ERROR: EXP_MOD_REV";
    out.fill(0);
    drive::ConfigPage page2 {};
    drive::ConfigPage page3 {};
    drive::ConfigPage page13 {};
    if (drive::SDM_LoadPage(context, device, drive::page::AdminKey, &page2) != drive::SdmPageOk
        || drive::SDM_LoadPage(context, device, drive::page::State, &page3) != drive::SdmPageOk
        || drive::SDM_LoadPage(context, device, drive::page::AutoLogin3, &page13) != drive::SdmPageOk)
        return fail(out, message, RecoveryLoadFailed, kLoadFailed);

    const auto idName = drive::HAP2(page2).idNameBytes();
    std::copy(idName.begin(), idName.end(), out.begin() + recovery_layout::IdName);
    // The pending UserID-code in the drive's own byte order.
    transport::writeLe32(out, recovery_layout::UserIdCode, drive::HAP3(page3).pendingUserIdCode());
    std::copy(kMark.begin(), kMark.end(), out.begin() + recovery_layout::Mark);

    const drive::HAP2 adminPage(page2);
    const drive::BigNumber exponent = adminPage.adminExponent();
    const drive::BigNumber modulus = adminPage.adminModulus();
    const bool driveFound = context.driveFound();

    for (int number = drive::page::LogFirst; number <= drive::page::LogLast; ++number) {
        drive::ConfigPage logPage {};
        if (drive::SDM_LoadPage(context, device, number, &logPage) != drive::SdmPageOk)
            return fail(out, message, RecoveryLoadFailed, kLoadFailed);
        // The spare bytes after each record's time stamp.
        for (std::size_t record = 0; record < kLogRecords; ++record) {
            if (!drawSalt(logPage.data() + record * kLogRecordSize + 6))
                return fail(out, message, RecoveryRandomFailed, "SYSTEM-ERROR: random generator", "Error");
        }
        const std::size_t base = recovery_layout::LogPages
            + static_cast<std::size_t>(number - drive::page::LogFirst) * drive::kConfigPageSize;
        for (std::size_t block = 0; block < drive::kConfigPageSize / 64; ++block) {
            if (!encryptBlock(logPage.data() + block * 64, out.data() + base + block * 64, exponent, modulus,
                    driveFound))
                return fail(out, message, RecoveryEncryptFailed, kEncryptFailed, "Error");
        }
    }

    const drive::HAP13 autoLoginPage(page13);
    drive::BigNumberBytes record = autoLoginPage.passwordRecordInPage13() ? autoLoginPage.passwordRecord()
                                                                          : adminPage.passwordRecord();
    std::array<std::uint8_t, 2 * kSaltDraws> salt {};
    for (std::size_t i = 0; i < kSaltDraws; ++i) {
        if (!drawSalt(salt.data() + 2 * i))
            return fail(out, message, RecoveryRandomFailed, "SYSTEM-ERROR: random generator", "Error");
    }
    platform::WipedArray<64> blockA;
    platform::WipedArray<64> blockB;
    std::copy_n(record.begin(), 32, blockA.data());
    std::copy_n(record.begin() + 32, 32, blockB.data());
    std::copy(salt.begin(), salt.end(), blockA.data() + 32);
    std::copy(salt.begin(), salt.end(), blockB.data() + 32);
    std::copy(kMark.begin(), kMark.end(), blockA.data() + 56);
    std::copy(kMark.begin(), kMark.end(), blockB.data() + 56);
    platform::secureWipe(record.data(), record.size());
    if (!encryptBlock(blockA.data(), out.data() + recovery_layout::BlockA, exponent, modulus, driveFound)
        || !encryptBlock(blockB.data(), out.data() + recovery_layout::BlockB, exponent, modulus, driveFound))
        return fail(out, message, RecoveryEncryptFailed, kEncryptFailed, "Error");
    return RecoveryOk;
}

std::string recoveryFileBaseName(std::string_view idName)
{
    // The ID-Name comes from the drive: "../x" or "/etc/x" must not choose the folder.
    std::string name;
    for (char c : idName.substr(0, idName.find('\0'))) {
        const auto byte = static_cast<unsigned char>(c);
        name.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f ? '_' : c);
    }
    if (name.find_first_not_of('.') == std::string::npos)
        return "Password-Recovery";
    return name;
}

bool saveRecoveryFile(FlowContext& context)
{
    app::UiPort& ui = context.ui;
    const app::DeviceRef& device = context.state.Device;
    app::UiMessage message;
    if (drive::CheckDriveIdentity(context.drive, device, false, &message) != 1) {
        ui.showMessage(message);
        return false;
    }
    RecoveryFileBytes bytes {};
    if (buildRecoveryFile(context.drive, device, bytes, &message) != RecoveryOk) {
        ui.showMessage(message);
        return false;
    }
    app::UiMessage notice;
    notice.stringId = strings::msg::RecoveryFileNotice; // "Save the Password-Recovery file. ..."
    ui.showMessage(notice);

    const auto& idName = context.state.IdName;
    std::string suggested
        = recoveryFileBaseName(std::string(idName.begin(), std::find(idName.begin(), idName.end(), 0)));
    if (const auto desktop = context.platform.folders.path(platform::SpecialFolder::Desktop))
        suggested = (std::filesystem::path(*desktop) / suggested).string();
    const auto fileName = ui.askSaveFileName(suggested, "pwd");
    if (!fileName)
        return false;

    auto show = [&](const char* text) {
        app::UiMessage box;
        box.text = text;
        ui.showMessage(box);
    };
    // Owner-only, and never half-written under the name the person chose.
    switch (
        platform::writePrivateFile(*fileName, std::span<const std::uint8_t>(bytes.data(), bytes.size()))) {
    case platform::PrivateFileResult::Written:
        break;
    case platform::PrivateFileResult::OpenFailed:
        show("FILE OPEN Error.");
        return false;
    case platform::PrivateFileResult::WriteFailed:
        // A cut file is of no use to the administrator: say so, and do not call it saved.
        show("FILE SAVE Error");
        return false;
    }
    app::UiMessage saved;
    saved.stringId = strings::msg::RecoveryFileSaved; // "The Password-Recovery file is saved."
    ui.showMessage(saved);
    return true;
}

} // namespace kxra::flows
