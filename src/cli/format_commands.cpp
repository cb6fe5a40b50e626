// kxra user-format and kxra full-format: the format flow of the desktop dialog, with
// the initial password typed before the confirmation is asked.

#include "app/os_version.h"
#include "cli/drive_session.h"
#include "cli/exit_codes.h"
#include "cli/watch_command.h"
#include "drive/config_reset.h"
#include "flows/format/user_format_flow.h"

namespace kxra::cli {

namespace {

// What kxra reads as the initial password: the drive compares the first 16 characters
// only, so a longer line is cut there rather than refused.
constexpr std::size_t kInitialPasswordLine = 64;

int outcomeCode(const flows::UserFormatFlow& flow, const TerminalUi& ui)
{
    const int last = ui.shownIds().empty() ? 0 : ui.shownIds().back();
    switch (flow.outcome()) {
    case flows::FormatOutcome::Completed:
        return ExitOk;
    case flows::FormatOutcome::Closed:
        return last == 57456 ? ExitWrongState : ExitCancelled;
    case flows::FormatOutcome::Open:
        if (last == 57444)
            return ExitBadInput;
        if (last == 57445)
            return ExitWrongSecret;
        return ExitFailed;
    case flows::FormatOutcome::Failed:
    case flows::FormatOutcome::Unreadable:
        break;
    }
    return ExitFailed;
}

} // namespace

int DriveSession::format(bool full)
{
    if (full && !m_state.UserModeDrive)
        return failWith(ExitWrongState,
            "this drive has an administrator key: `kxra user-format` returns it to the administrator's "
            "state");
    if (!full && m_state.UserModeDrive)
        return failWith(ExitWrongState,
            "this drive has no administrator key: `kxra full-format` returns it to the factory state");
    // The format starts mkfs.fat, which runs only on a host it knows.
    app::fillOsClassification(m_state, app::linuxHostRecord(m_environment.platform.host));
    flows::LibraryDriveOps ops(m_drive, m_environment.platform.host, &m_environment.platform.processes);
    flows::PasswordFlow passwordFlow { m_context, ops };
    if (!flows::formatReachable(passwordFlow))
        return ExitWrongState;

    flows::FormatServices services;
    services.resetConfiguration = [this] { return drive::DevResetUFD(m_drive, m_state.Device); };
    services.endOtherMonitors = [this] { endRunningMonitor(m_err); };
    flows::UserFormatFlow flow(passwordFlow, services);
    flow.start();
    if (flow.outcome() != flows::FormatOutcome::Open)
        return ExitFailed;
    if (flow.asksPassword()) {
        const std::string hint = m_ui.controlText(flows::format_control::Hint);
        if (m_ui.controlText(flows::format_control::HintLabel).size() && !hint.empty())
            m_err << m_ui.controlText(flows::format_control::HintLabel) << ": " << hint << "\n";
        if (!typeInto(flows::format_control::InitialPassword, "Initial password: ", InputKind::Password,
                kInitialPasswordLine, "initial password"))
            return m_inputFailure;
    }
    flow.onOk();
    m_ui.clearEdits();
    return outcomeCode(flow, m_ui);
}

} // namespace kxra::cli
