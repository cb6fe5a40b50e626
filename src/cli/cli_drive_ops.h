#pragma once

// The drive library behind the flows' drive operations, for kxra: every call acts on
// the admitted drive of the program state.

#include "drive/drive_context.h"
#include "flows/drive_checks.h"
#include "platform/platform.h"

namespace kxra::cli {

class CliDriveOps : public flows::DriveOpsWithChecks {
public:
    CliDriveOps(drive::DriveContext& context, platform::Platform& platform);

    int loadPage(unsigned page, drive::ConfigPage& out) override;
    int savePage(unsigned page, const drive::ConfigPage& in) override;
    int checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode) override;
    int checkInit() override;
    int lockPublic(bool protect) override;
    int openPrivate(std::span<const std::uint8_t> password16) override;
    int changePrivateAreaPassword(std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16) override;
    int getVidPid(std::uint16_t& vendorId, std::uint16_t& productId) override;
    int resetUserDrive(const std::string& label) override;

private:
    // The user unit's address on the admitted route (the management unit's when unknown).
    app::DeviceRef userUnit() const;

    drive::DriveContext& m_context;
};

} // namespace kxra::cli
