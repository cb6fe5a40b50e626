// kxra user-format and kxra full-format: the format flow of the desktop dialog, with
// the initial password typed before the confirmation is asked.

#include "cli/drive_session.h"
#include "cli/exit_codes.h"
#include "cli/watch_command.h"
#include "drive/config_reset.h"
#include "flows/format/user_format_flow.h"
#include "strings/message_ids.h"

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
        return last == strings::msg::UserFormatDisabled ? ExitWrongState : ExitCancelled;
    case flows::FormatOutcome::Open:
        if (last == strings::msg::NoInitialPassword)
            return ExitBadInput;
        if (last == strings::msg::InitialPasswordWrong)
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
    flows::PasswordFlow passwordFlow { m_context, m_ops };
    if (!flows::formatReachable(passwordFlow))
        return ExitWrongState;

    flows::FormatServices services;
    services.resetConfiguration = [this] { return drive::DevResetUFD(m_drive, m_state.Device); };
    services.endOtherMonitors = [this] { endRunningMonitor(m_context.platform.mutexes, m_err); };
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
