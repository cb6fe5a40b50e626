#pragma once

// DriveOps over the drive library, for the admitted drive of the program state: the
// management unit (Device) for pages and areas, the user unit (UserDevPath) for the
// mode check and the reset of the user unit.

#include "drive/drive_context.h"
#include "flows/drive_ops.h"
#include "platform/host_info.h"

#include "format/format_host.h"

#include <optional>

namespace kxra::flows {

class LibraryDriveOps : public DriveOps {
public:
    // processes: where the system's format program is started from; without it the
    // user unit cannot be reset (the usage-expiry wipe answers 255).
    LibraryDriveOps(
        drive::DriveContext& context, platform::HostInfo& host, platform::ProcessControl* processes = nullptr)
        : m_context(context)
        , m_host(host)
    {
        if (processes)
            m_format.emplace(format::FormatHost { *processes });
    }

    [[nodiscard]] int loadPage(unsigned page, drive::ConfigPage& out) override;
    [[nodiscard]] int savePage(unsigned page, const drive::ConfigPage& in) override;
    [[nodiscard]] int checkMode(int selector, bool demandProtected, bool lowSpeed, bool& inMode) override;
    [[nodiscard]] int checkInit() override;
    [[nodiscard]] int lockPublic(bool protect) override;
    [[nodiscard]] int openPrivate(std::span<const std::uint8_t> password16) override;
    [[nodiscard]] int changePrivateAreaPassword(
        std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16) override;
    [[nodiscard]] int closePrivate() override;
    [[nodiscard]] int privateAreaOpen(bool& open) override;
    [[nodiscard]] int getVidPid(std::uint16_t& vendorId, std::uint16_t& productId) override;
    [[nodiscard]] int resetUserDrive(const std::string& label) override;
    [[nodiscard]] int checkAcceptedDrive(app::UiPort& ui) override;
    [[nodiscard]] int checkDriveIdentity(app::UiPort& ui, bool firstConnection) override;
    [[nodiscard]] int writeOperationLog(
        app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText) override;

    // What the operations were wired with.
    const drive::DriveContext& context() const { return m_context; }
    const platform::HostInfo& host() const { return m_host; }
    const platform::ProcessControl* formatProcesses() const
    {
        return m_format ? &m_format->processes : nullptr;
    }

protected:
    const app::DeviceRef& device() const { return m_context.state.Device; }
    app::DeviceRef userUnit() const;

    drive::DriveContext& m_context;
    platform::HostInfo& m_host;
    std::optional<format::FormatHost> m_format;
};

} // namespace kxra::flows
