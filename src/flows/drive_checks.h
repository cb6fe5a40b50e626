#pragma once

// The drive identity checks and the operation-log append, written once over the
// primitive operations of DriveOps: any DriveOps that derives from this class gets
// them with the messages the dialogs show.

#include "app/program_state.h"
#include "flows/drive_ops.h"
#include "platform/clock.h"
#include "platform/host_info.h"

namespace kxra::flows {

class DriveOpsWithChecks : public DriveOps {
public:
    DriveOpsWithChecks(app::ProgramState& state, platform::Clock& clock, platform::HostInfo& host)
        : m_state(state)
        , m_clock(clock)
        , m_host(host)
    {
    }

    int checkAcceptedDrive(app::UiPort& ui) override;
    int checkDriveIdentity(app::UiPort& ui, bool firstConnection) override;
    int writeOperationLog(
        app::UiPort& ui, std::uint8_t eventCode, std::span<const std::uint8_t, 16> callerText) override;

protected:
    app::ProgramState& m_state;
    platform::Clock& m_clock;
    platform::HostInfo& m_host;
};

} // namespace kxra::flows
