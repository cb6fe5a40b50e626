#include "cli/command_line.h"

#include <map>

namespace kxra::cli {

const char* const kKxraHelp
    = R"(usage: kxra [--password-stdin] [--yes] [--no-wait] [--lang en|ja] COMMAND [OPTIONS]

Commands (each one that touches the drive first admits it, as the password tool does):
  status [--json]           the drive, its units, its password state and the next step
                            (standard output)
  unlock                    open the user unit with the password; prints its mount point.
                            A drive that demands a change asks for the current password,
                            the new one, its confirmation and the new hint.
  unlock --no-autologin     ask for the password even when this PC is registered for the
                            drive's AutoLogin (which otherwise opens it without typing)
  unlock --watch            then stay in the foreground and close the user unit when the
                            session is locked, left or ends, the machine goes to sleep, or on
                            Ctrl+C / SIGTERM; ends (exit 0) when the drive is removed
  unlock --daemon           the same in the background; its pid in $XDG_RUNTIME_DIR/kxra-watch.pid
  unlock --no-antivirus     on an antivirus model, do not start the antivirus this time
                            (the password tool's "Disable AntiVirus Function"; refused when
                            the administrator locked that choice). Also for register and
                            change-password. Without it the drive's own setting decides.
  lock                      flush and unmount the user unit and close it
  register                  register the first password (password, confirmation, hint)
  change-password           current password, new password, confirmation, new hint
  pin-unlock --show-user-id print the UserID-code to tell the administrator
  pin-unlock [--pin-stdin]  reset the wrong-password lock with the administrator's Pin-code,
                            typed on the terminal or, with --pin-stdin, the first line of
                            standard input (--pin N also works, but shows it in the process list)
  recovery-file PATH        save the Password-Recovery file for the administrator (a new
                            name or a regular file only)
  remove                    remove the drive safely: a running monitor closes the user unit
                            first, then the drive is unmounted and powered off (5 tries)
  user-format               format the user unit (every file on it is lost) and return the
                            drive to its administrator's state: the initial password (asked
                            unless the drive was prepared without one), hint and settings,
                            counters cleared, AutoLogin registrations removed. Asks first
                            (--yes answers yes).
  full-format               on a drive without an administrator key: format the user unit
                            and return every setting to the factory state. Asks first.
  autologin list            the PCs registered on the drive for AutoLogin and the drives
                            registered on this PC
  autologin register [--id-name NAME]
                            register this PC for the drive's AutoLogin (asks the password);
                            NAME (4 to 16 characters) names the drive while it has none
  autologin delete --pc NAME
                            delete the drive's registration of PC NAME (and this PC's half)
  autologin delete --drive IDNAME
                            delete this PC's registration of drive IDNAME (and the attached
                            drive's half when it is that drive). Both ask first (--yes).
  help                      this text (also --help)

Options:
  --password-stdin   read passwords and hints from standard input, one per line, in the
                     order the command asks for them; otherwise they are typed on the
                     terminal without echo. Never from the command line or the environment.
  --yes              answer yes to the questions of the flows (default: ask the terminal,
                     no when there is none)
  --lang en|ja       the language of the messages (default: the locale)
  --no-wait          while another program works with the drive, fail at once (exit 10)
                     instead of waiting for it to finish
  --version          print the version and end

Messages go to standard error; standard output carries only results.
Exit codes:
  0  success
  1  the operation failed (a drive or file error; the message says which)
  2  the command line is wrong
  3  no usable drive (none found, not accepted, or refused at admission)
  4  wrong password or wrong Pin-code
  5  the drive is locked by wrong passwords (see pin-unlock)
  6  a password or hint could not be read (closed input, too long, not printable)
  7  the drive is not in the state the command needs (e.g. no password registered)
  8  a question was answered no
  9  the terminal cannot switch off echo, so no password was read (use --password-stdin)
  10 another program is working with the drive (with --no-wait)
  11 register / change-password / a demanded change: the new password is in force, but
     the user unit was not opened (the message says why; `kxra unlock` opens it)
  12 the drive stopped answering as it took a new password or lifted the lock: what it
     holds is not known (the message says what to try first)
  A result that cannot be written to standard output (closed, full) fails the command.
  user-format / full-format: 0 formatted; 1 a step failed (each one is named; run the
  format again); 4 wrong initial password; 6 no initial password typed; 7 the drive does
  not allow it (format disabled by the administrator, or the other kind of format is the
  one for this drive, or the route cannot reach the user unit); 8 answered no
)";

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string* error)
{
    static const std::map<std::string, Command> commands {
        { "help", Command::Help },
        { "status", Command::Status },
        { "unlock", Command::Unlock },
        { "lock", Command::Lock },
        { "register", Command::Register },
        { "change-password", Command::ChangePassword },
        { "pin-unlock", Command::PinUnlock },
        { "recovery-file", Command::RecoveryFile },
        { "remove", Command::Remove },
        { "user-format", Command::UserFormat },
        { "full-format", Command::FullFormat },
        { "autologin", Command::AutoLogin },
    };
    static const std::map<std::string, AutoLoginAction> autoLoginActions {
        { "list", AutoLoginAction::List },
        { "register", AutoLoginAction::Register },
        { "delete", AutoLoginAction::Delete },
    };
    auto fail = [&](const std::string& why) -> std::optional<CommandLine> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CommandLine line;
    std::optional<std::string> command;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.command = Command::Help;
            return line;
        } else if (arg == "--version") {
            line.command = Command::Version;
            return line;
        } else if (arg == "--password-stdin") {
            line.passwordStdin = true;
        } else if (arg == "--yes") {
            line.assumeYes = true;
        } else if (arg == "--no-wait") {
            line.noWait = true;
        } else if (arg == "--json") {
            line.json = true;
        } else if (arg == "--watch") {
            line.watch = true;
        } else if (arg == "--daemon") {
            line.daemon = true;
        } else if (arg == "--no-antivirus") {
            line.noAntivirus = true;
        } else if (arg == "--pin-stdin") {
            line.pinStdin = true;
        } else if (arg == "--show-user-id") {
            line.showUserId = true;
        } else if (arg == "--pin") {
            line.pin = value();
            if (!line.pin)
                return fail("--pin needs the Pin-code");
        } else if (arg == "--no-autologin") {
            line.noAutoLogin = true;
        } else if (arg == "--id-name" || arg == "--pc" || arg == "--drive") {
            auto given = value();
            if (!given)
                return fail(arg + " needs a name");
            (arg == "--id-name" ? line.idName : arg == "--pc" ? line.deletePc : line.deleteDrive) = given;
        } else if (arg == "--lang") {
            line.language = value();
            if (!line.language || (*line.language != "en" && *line.language != "ja"))
                return fail("--lang takes en or ja");
        } else if (arg == "--password" || arg.rfind("--password=", 0) == 0) {
            return fail(
                "passwords are never taken from the command line: type them, or use --password-stdin");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (!command) {
            command = arg;
        } else {
            operands.push_back(arg);
        }
    }
    if (!command)
        return fail("no command given");
    const auto found = commands.find(*command);
    if (found == commands.end())
        return fail("unknown command " + *command);
    line.command = found->second;

    const bool takesPath = line.command == Command::RecoveryFile;
    if (line.command == Command::AutoLogin) {
        if (operands.size() != 1 || !autoLoginActions.contains(operands[0]))
            return fail("autologin takes one of list, register, delete");
        line.autoLogin = autoLoginActions.at(operands[0]);
    } else if (takesPath) {
        if (operands.size() != 1)
            return fail("recovery-file needs the PATH of the file to write");
        line.path = operands[0];
    } else if (!operands.empty()) {
        return fail("unexpected argument " + operands[0]);
    }
    if (line.json && line.command != Command::Status)
        return fail("--json belongs to status");
    const bool registering
        = line.command == Command::AutoLogin && line.autoLogin == AutoLoginAction::Register;
    const bool deleting = line.command == Command::AutoLogin && line.autoLogin == AutoLoginAction::Delete;
    if (line.idName && !registering)
        return fail("--id-name belongs to autologin register");
    if ((line.deletePc || line.deleteDrive) && !deleting)
        return fail("--pc and --drive belong to autologin delete");
    if (deleting && line.deletePc.has_value() == line.deleteDrive.has_value())
        return fail("autologin delete takes either --pc NAME or --drive IDNAME");
    if (line.noAutoLogin && line.command != Command::Unlock)
        return fail("--no-autologin belongs to unlock");
    if ((line.watch || line.daemon) && line.command != Command::Unlock)
        return fail("--watch and --daemon belong to unlock");
    if (line.noAntivirus && line.command != Command::Unlock && line.command != Command::Register
        && line.command != Command::ChangePassword)
        return fail("--no-antivirus belongs to unlock, register and change-password");
    if ((line.showUserId || line.pin || line.pinStdin) && line.command != Command::PinUnlock)
        return fail("--show-user-id, --pin and --pin-stdin belong to pin-unlock");
    if (int(line.showUserId) + int(line.pin.has_value()) + int(line.pinStdin) > 1)
        return fail("--show-user-id, --pin and --pin-stdin exclude each other");
    return line;
}

} // namespace kxra::cli
