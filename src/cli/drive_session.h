#pragma once

// One run of kxra against the attached drive: the library wired over the platform's
// device bus, discovery and admission as the password tool runs them, then the
// command's flow with what the person typed.

#include "app/program_state.h"
#include "cli/command_line.h"
#include "cli/kxra.h"
#include "cli/secret_input.h"
#include "cli/terminal_ui.h"
#include "drive/drive_context.h"
#include "flows/drive_operation_lock.h"
#include "flows/drive_stack.h"
#include "flows/library_drive_ops.h"
#include "flows/password_flow.h"
#include "transport/command_layer.h"
#include "transport/discovery.h"
#include "transport/usb_identity.h"

#include <optional>
#include <ostream>
#include <string>

namespace kxra::cli {

class DriveSession {
public:
    DriveSession(KxraEnvironment& environment, TerminalUi& ui, SecretReader& reader, std::ostream& out,
        std::ostream& err);
    ~DriveSession();
    DriveSession(const DriveSession&) = delete;
    DriveSession& operator=(const DriveSession&) = delete;

    // Discovery and admission. ExitOk, or the code to exit with (messages shown).
    int admit();
    // The lock on the drive the command holds; released where a command goes on without
    // talking to the drive (the unit watched after an unlock).
    void setOperationLock(flows::DriveOperationLock* lock) { m_operationLock = lock; }
    void releaseOperationLock()
    {
        if (m_operationLock != nullptr)
            m_operationLock->release();
    }

    // The terminal's "Disable AntiVirus Function": no antivirus start after this unlock.
    // Admission refuses it when the administrator locked that choice.
    void setAntivirusOff(bool off) { m_antivirusOff = off; }
    // The AUTORUN.INF check of the opened unit (on by default); the monitor of
    // `unlock --watch` runs it itself, at once and every 30 seconds.
    void setAutorunCheckAfterOpening(bool on) { m_autorunCheckAfterOpening = on; }

    // Discovery alone (the drive and its route, nothing checked): for closing the unit.
    int identify();

    int status(bool json);
    // tryAutoLogin: a registration of this PC opens the drive without typing.
    int unlock(bool tryAutoLogin = false);
    int lock();
    int registerPassword();
    int changePassword();
    int pinUnlock(bool showUserId, const std::optional<std::string>& pin);
    int recoveryFile(const std::string& path);
    // user-format (full false) and full-format (format_commands.cpp).
    int format(bool full);
    // kxra autologin list | register | delete (autologin_commands.cpp).
    int autoLogin(const CommandLine& line);

    // What the monitor after the unlock works with.
    flows::FlowContext& context() { return m_context; }
    flows::DriveOps& ops() { return m_ops; }
    transport::UsbIdentity& identity() { return m_identity; }
    const transport::DriveDiscovery& discovery() const { return m_discovery; }
    const flows::DriveStack& stack() const { return m_stack; }

private:
    // Reads one line into an edit of the flow; false (after the error) when it failed.
    bool typeInto(int controlId, const std::string& prompt, InputKind kind, std::size_t maxChars,
        const std::string& what);
    // Runs the dialog's OK action with the edits typed and maps its outcome.
    int runUnlock();
    bool lockedByFailures(bool& locked);
    // Where a locked drive goes from here: the pin-code unlock where the drive has a
    // pin base, else its administrator.
    void tellLocked();
    // What the dialog shows above the edits: the stored hint (row 2) and, when a change
    // is demanded, why (the first-use or expiry notice).
    void showHintAndNotice();
    int failWith(int code, const std::string& text);
    // The password typed and verified as the dialog's OK with "AutoLogin setup" ticked.
    int verifyPasswordForAutoLogin();
    bool autoLoginAllowed();
    int autoLoginList();
    int autoLoginRegister(const std::optional<std::string>& idName);
    int autoLoginDelete(const CommandLine& line);

    KxraEnvironment& m_environment;
    TerminalUi& m_ui;
    SecretReader& m_reader;
    std::ostream& m_out;
    std::ostream& m_err;
    flows::DriveStack m_stack;
    // Its parts, by the names the commands use.
    app::ProgramState& m_state = m_stack.state;
    drive::DriveContext& m_drive = m_stack.drive;
    flows::FlowContext& m_context = m_stack.context;
    flows::LibraryDriveOps& m_ops = m_stack.ops;
    flows::PasswordFlow m_flow { m_context, m_ops };
    transport::UsbIdentity& m_identity = m_stack.identity;
    transport::DriveDiscovery& m_discovery = m_stack.discovery;
    flows::Layout m_layout = flows::Layout::Starting;
    flows::DriveOperationLock* m_operationLock = nullptr;
    bool m_antivirusOff = false;
    bool m_autorunCheckAfterOpening = true;
    void checkAutorunInf();
    int m_inputFailure = 0; // the exit code of the last failed read
};

} // namespace kxra::cli
