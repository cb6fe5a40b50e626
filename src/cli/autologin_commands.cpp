// kxra autologin: the two pages of the desktop's AutoLogin sheet as commands.

#include "cli/cli_texts.h"
#include "cli/drive_session.h"
#include "cli/exit_codes.h"
#include "drive/hap_pages.h"
#include "flows/autologin/autologin.h"
#include "flows/control_ids.h"
#include "flows/password/unlock.h"
#include "strings/message_ids.h"

#include <algorithm>

namespace kxra::cli {

bool DriveSession::autoLoginAllowed()
{
    drive::ConfigPage page3 {};
    if (m_ops.loadPage(drive::page::State, page3) != 0)
        return false;
    return drive::HAP3(page3).autoLoginAllowed();
}

int DriveSession::verifyPasswordForAutoLogin()
{
    bool locked = false;
    if (!lockedByFailures(locked))
        return ExitFailed;
    if (!locked) {
        showHintAndNotice();
        if (!typeInto(
                flows::control::Password, "Password: ", InputKind::Password, kMaxPasswordChars, "password"))
            return m_inputFailure;
    }
    const flows::UnlockResult result = flows::Unlock(m_flow, true);
    m_ui.clearEdits();
    switch (result.outcome) {
    case flows::UnlockOutcome::AutoLoginSetup:
        return ExitOk;
    case flows::UnlockOutcome::WrongPassword:
        return ExitWrongSecret;
    case flows::UnlockOutcome::Locked:
        return ExitLocked;
    case flows::UnlockOutcome::NotReady:
    case flows::UnlockOutcome::Ended:
        return ExitNoDrive;
    default:
        return ExitFailed;
    }
}

int DriveSession::autoLogin(const CommandLine& line)
{
    if (m_layout != flows::Layout::Unlock)
        return failWith(ExitWrongState,
            "AutoLogin needs a registered password that the drive does not demand to change; use `kxra "
            "unlock` or `kxra register` first");
    if (!autoLoginAllowed())
        return failWith(ExitWrongState, "the drive's administrator did not allow AutoLogin on this drive");
    switch (line.autoLogin) {
    case AutoLoginAction::List:
        return autoLoginList();
    case AutoLoginAction::Register:
        return autoLoginRegister(line.idName);
    case AutoLoginAction::Delete:
        return autoLoginDelete(line);
    }
    return ExitUsage;
}

int DriveSession::autoLoginList()
{
    flows::AutoLoginEntries entries(m_environment.platform.settings);
    flows::AutoLogin autoLogin(m_flow, entries);
    const auto idName = autoLogin.idName();
    const auto pcs = autoLogin.registeredPcs();
    if (!idName || !pcs)
        return ExitFailed;
    m_out << tr("ID name: %1", { idName->empty() ? tr("(none chosen)") : printable(*idName) }) << "\n";
    m_out << tr("Registered PCs of this drive (max 3):") << "\n";
    for (const auto& row : *pcs)
        m_out << "  " << tr("slot %1", { std::to_string(row.slot) }) << "  " << printable(row.pcName) << "  "
              << printable(row.userName) << "  " << flows::autoLoginTimeText(row.time) << "\n";
    m_out << tr("Drives registered on this PC (max 10):") << "\n";
    for (const auto& row : autoLogin.registeredDrives())
        m_out << "  " << tr("entry %1", { std::to_string(row.entry) }) << "  " << printable(row.idName)
              << "  " << flows::autoLoginTimeText(row.time) << "\n";
    return ExitOk;
}

int DriveSession::autoLoginRegister(const std::optional<std::string>& idName)
{
    flows::AutoLoginEntries entries(m_environment.platform.settings);
    flows::AutoLogin autoLogin(m_flow, entries);
    const auto chosen = autoLogin.idName();
    if (!chosen)
        return ExitFailed;
    // As on the sheet, a chosen ID name is fixed until every PC's registration is deleted.
    if (!chosen->empty() && idName && *idName != *chosen)
        return failWith(ExitWrongState,
            tr("the drive's ID name is %1; it can change only after every registered PC is deleted",
                { printable(*chosen) }));
    const std::string name = chosen->empty() ? idName.value_or("") : *chosen;
    if (name.size() < flows::kAutoLoginIdNameMin) {
        m_ui.showMessage(app::UiMessage { strings::msg::IdNameTooShort, {}, {}, {}, app::MessageIcon::None });
        return ExitUsage;
    }
    const int verified = verifyPasswordForAutoLogin();
    if (verified != ExitOk)
        return verified;
    const flows::AutoLoginStatus status = autoLogin.registerThisPc(name);
    m_state.clearTypedPassword();
    return status == flows::AutoLoginStatus::Done ? ExitOk : ExitFailed;
}

int DriveSession::autoLoginDelete(const CommandLine& line)
{
    flows::AutoLoginEntries entries(m_environment.platform.settings);
    flows::AutoLogin autoLogin(m_flow, entries);
    flows::AutoLoginStatus status = flows::AutoLoginStatus::Stopped;
    if (line.deletePc) {
        const auto pcs = autoLogin.registeredPcs();
        if (!pcs)
            return ExitFailed;
        // Every slot of that PC: a failed registration may have left one beside the used one.
        std::vector<int> slots;
        for (const auto& row : *pcs)
            if (row.pcName == *line.deletePc)
                slots.push_back(row.slot);
        if (slots.empty())
            return failWith(
                ExitWrongState, tr("no PC named %1 is registered on this drive", { *line.deletePc }));
        status = autoLogin.deletePcSlots(slots);
    } else {
        const auto drives = autoLogin.registeredDrives();
        const auto row = std::find_if(drives.begin(), drives.end(),
            [&](const flows::AutoLoginDriveRow& r) { return r.idName == *line.deleteDrive; });
        if (row == drives.end())
            return failWith(ExitWrongState,
                tr("no drive with the ID name %1 is registered on this PC", { *line.deleteDrive }));
        status = autoLogin.deleteDrive(row->entry);
    }
    switch (status) {
    case flows::AutoLoginStatus::Done:
        return ExitOk;
    case flows::AutoLoginStatus::Declined:
        return ExitCancelled;
    case flows::AutoLoginStatus::Stopped:
        break;
    }
    return ExitFailed;
}

} // namespace kxra::cli
