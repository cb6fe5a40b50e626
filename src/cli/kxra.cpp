#include "cli/kxra.h"
#include "app/version.h"

#include "cli/command_line.h"
#include "cli/drive_session.h"
#include "cli/exit_codes.h"
#include "cli/secret_input.h"
#include "cli/terminal_ui.h"
#include "cli/watch_command.h"
#include "flows/drive_operation_lock.h"
#include "strings/language.h"

namespace kxra::cli {

namespace {

// Sets the language for one run and puts the previous choice back.
class LanguageScope {
public:
    explicit LanguageScope(const std::optional<std::string>& language)
    {
        if (!language)
            return;
        m_set = true;
        strings::setLanguageOverride(
            *language == "ja" ? strings::Language::Japanese : strings::Language::English);
    }
    ~LanguageScope()
    {
        if (m_set)
            strings::setLanguageOverride(std::nullopt);
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    bool m_set = false;
};

int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
    KxraEnvironment& environment)
{
    std::string error;
    const auto line = parseCommandLine(args, &error);
    if (!line) {
        err << "kxra: " << error << "\n(kxra --help lists the commands)\n";
        return ExitUsage;
    }
    if (line->command == Command::Help) {
        out << kKxraHelp;
        return ExitOk;
    }
    if (line->command == Command::Version) {
        out << "kxra " << app::ProgramReleaseText << "\n";
        return ExitOk;
    }
    LanguageScope language(line->language);
    TerminalUi ui(err, environment.terminal, line->assumeYes ? YesNoPolicy::AssumeYes : YesNoPolicy::Ask);
    // Lines typed on a terminal would echo: there, the terminal reads them without echo.
    const bool fromTerminal = environment.stdinIsTerminal && environment.terminal != nullptr;
    SecretReader reader(
        (line->passwordStdin || line->pinStdin) && !fromTerminal ? &in : nullptr, environment.terminal);
    // One operation per drive: held from before discovery until the command ends.
    flows::DriveOperationLock driveLock(environment.platform);
    const auto held = driveLock.acquire(!line->noWait,
        [&err] { err << "kxra: another program is working with the drive; waiting until it is done\n"; });
    if (held == flows::DriveOperationLock::Result::Unavailable) {
        err << "kxra: " << driveLock.unavailable()
            << "; no program can take its turn with the drive there (make the folder writable)\n";
        return ExitFailed;
    }
    if (held == flows::DriveOperationLock::Result::Busy) {
        err << "kxra: another program is working with the drive; try again when it is done\n";
        return ExitBusy;
    }
    DriveSession session(environment, ui, reader, out, err);
    session.setOperationLock(&driveLock);
    session.setAntivirusOff(line->noAntivirus);
    // Closing the unit never depends on admission: an expired usage period, a vanished
    // permitted file or a newer tool version must not keep it open.
    if (line->command == Command::Lock) {
        const int found = session.identify();
        return found != ExitOk ? found : session.lock();
    }
    if (line->command == Command::Unlock && (line->watch || line->daemon))
        return unlockAndWatch(session, environment, err, line->daemon);
    const int admitted = session.admit();
    if (admitted != ExitOk)
        return admitted;
    switch (line->command) {
    case Command::Status:
        return session.status(line->json);
    case Command::Unlock:
        return session.unlock(!line->noAutoLogin);
    case Command::Lock:
        return session.lock();
    case Command::Register:
        return session.registerPassword();
    case Command::ChangePassword:
        return session.changePassword();
    case Command::PinUnlock:
        return session.pinUnlock(line->showUserId, line->pin);
    case Command::RecoveryFile:
        return session.recoveryFile(line->path);
    case Command::Remove:
        return removeSafely(session, err);
    case Command::UserFormat:
        return session.format(false);
    case Command::FullFormat:
        return session.format(true);
    case Command::AutoLogin:
        return session.autoLogin(*line);
    case Command::Help:
    case Command::Version:
        break;
    }
    return ExitUsage;
}

} // namespace

int runKxra(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
    KxraEnvironment& environment)
{
    const int code = runCommand(args, in, out, err, environment);
    // A result that never reached its reader is no success (a closed or full standard output).
    out.flush();
    if (!out) {
        err << "kxra: standard output cannot be written: the result was lost\n";
        return code == ExitOk ? ExitFailed : code;
    }
    return code;
}

} // namespace kxra::cli
