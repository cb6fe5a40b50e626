#pragma once

// kxra's command line: one command and its options. Passwords never come from here.

#include <optional>
#include <string>
#include <vector>

namespace kxra::cli {

enum class Command {
    Help,
    Version,
    Status,
    Unlock,
    Lock,
    Register,
    ChangePassword,
    PinUnlock,
    RecoveryFile,
    Remove,
    UserFormat,
    FullFormat,
    AutoLogin,
};

// kxra autologin list | register | delete.
enum class AutoLoginAction { List, Register, Delete };

struct CommandLine {
    Command command = Command::Help;
    bool passwordStdin = false;
    bool assumeYes = false;
    bool noWait = false; // fail at once while another program works with the drive
    bool json = false; // status --json
    bool watch = false; // unlock --watch: stay and close the unit on lock, logout, sleep, signals
    bool noAntivirus = false; // the antivirus is not started after this unlock
    bool daemon = false; // unlock --daemon: the same, detached from the terminal
    bool showUserId = false; // pin-unlock --show-user-id
    std::optional<std::string> pin; // pin-unlock --pin N (seen in the process list)
    bool pinStdin = false; // pin-unlock --pin-stdin: the Pin-code is the first line of stdin
    std::string path; // recovery-file PATH
    std::optional<std::string> language; // --lang en|ja
    AutoLoginAction autoLogin = AutoLoginAction::List;
    std::optional<std::string> idName; // autologin register --id-name NAME
    std::optional<std::string> deletePc; // autologin delete --pc NAME
    std::optional<std::string> deleteDrive; // autologin delete --drive IDNAME
    bool noAutoLogin = false; // unlock --no-autologin: always ask for the password
};

// The parsed line, or nothing with *error set.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string* error);

extern const char* const kKxraHelp;

} // namespace kxra::cli
