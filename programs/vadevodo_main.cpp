// VADEVODO.exe: the password tool. Started from the drive it copies itself into the
// user's instance folder and starts the copy; the copy shows the password dialog (or,
// named reduruzi.exe, runs the resident program).

#include "app/password_app.h"
#include "app/program_copy.h"
#include "flows/autologin/autologin_entries.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/logind_watch.h"
#include "platform/linux/secret_service_vault.h"
#include "platform/log.h"
#include "strings/string_table.h"
#include "transport/command_trace.h"
#include "ui/common/password_mask_style.h"
#include "ui/common/qt_ui_port.h"
#include "ui/dialogs/reduru_zi_dialog.h"
#include "ui/password/password_dialog.h"
#include "vdrive/system_device_bus.h"
#include "vdrive/virtual_file_attributes.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>

namespace {

// The resident program: the tray, the arrivals, logind's view of our session.
int runTray(kxra::platform::Platform& platform, const std::string& ownPath)
{
    kxra::ui::QtUiPort port(nullptr);
    kxra::ui::ReduRuziDialog tray(platform, port, ownPath);
    kxra::platform::LogindWatch session(QDBusConnection::systemBus(), nullptr, false);
    QObject::connect(&session, &kxra::platform::LogindWatch::sessionStateChanged, &tray,
        &kxra::ui::ReduRuziDialog::setSession);
    QString error;
    if (!session.start(&error)) // then the session counts as in front and unlocked
        KXRA_WARN() << "no session state:" << error;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        kxra::ui::showNoTrayNotice();
    QObject::connect(&tray, &kxra::ui::ReduRuziDialog::finishedProgram, [] { QCoreApplication::exit(0); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kxra::ui::useStarForPasswords();
    // A trace asked for but not writable is said at once, not discovered missing later.
    std::string traceError;
    auto trace = kxra::transport::CommandTrace::fromEnvironment(&traceError);
    if (!traceError.empty()) {
        kxra::ui::QtUiPort port(nullptr);
        port.showMessage(kxra::app::UiMessage { 0, {}, traceError, {}, kxra::app::MessageIcon::Error });
        return 1;
    }
    auto bus = kxra::vdrive::makeSystemDeviceBus();
    kxra::platform::LinuxServices services;
    auto attributes = kxra::vdrive::makeFileAttributesFromEnvironment(services.attributes);
    kxra::platform::Platform platform = services.platform(*bus, attributes.get());
    // AutoLogin keys go to the Secret Service where one answers, else stay in the settings.
    kxra::platform::SecretServiceVault vault(services.settings.fileName());
    kxra::flows::useAutoLoginKeyVault(&vault);
    kxra::app::ProgramState state;

    const std::string ownPath = kxra::app::ownExecutablePath();
    kxra::ui::QtUiPort startupPort(nullptr); // boxes without an owner: no window exists yet
    const kxra::app::StartupResult started = kxra::app::RunStartup(
        state, platform, startupPort, kxra::app::StartupRequest { argc > 0 ? argv[0] : "", ownPath });

    switch (started.outcome) {
    case kxra::app::StartupOutcome::Ended:
        return 0;
    case kxra::app::StartupOutcome::RunTrayDialog:
        return runTray(platform, ownPath);
    case kxra::app::StartupOutcome::RunPasswordDialog:
        break;
    }

    kxra::ui::PasswordDialogOptions options;
    options.ownProgram = ownPath;
    options.trace = trace.get();
    kxra::ui::PasswordDialog dialog(platform, state, options);
    QObject::connect(&dialog, &QDialog::finished, &application, [] { QCoreApplication::exit(0); });
    dialog.show();
    dialog.startAdmission();
    return application.exec();
}
