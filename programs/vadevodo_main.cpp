// VADEVODO.exe: the password tool. Started from the drive it copies itself into the
// user's instance folder and starts the copy; the copy shows the password dialog (or,
// named reduruzi.exe, runs the resident program).

#include "app/password_app.h"
#include "app/program_copy.h"
#include "app/version.h"
#include "flows/autologin/autologin_entries.h"
#include "platform/idle_memory.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/logind_watch.h"
#include "platform/linux/secret_service_vault.h"
#include "platform/linux/x11_display.h"
#include "platform/log.h"
#include "strings/string_table.h"
#include "transport/command_trace.h"
#include "ui/common/desktop_stack.h"
#include "ui/common/password_mask_style.h"
#include "ui/common/qt_ui_port.h"
#include "ui/dialogs/no_tray_notice.h"
#include "ui/dialogs/reduru_zi_dialog.h"
#include "ui/password/password_dialog.h"
#include "vdrive/system_device_bus.h"
#include "vdrive/virtual_file_attributes.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// When the resident program counts as started: its icon is registered and its notice
// given well before.
constexpr int kIdleAfterStartMs = 3000;

// The resident program: the tray, the arrivals, logind's view of our session.
int runTray(kxra::ui::DesktopStack& desktop, const std::string& ownPath)
{
    kxra::ui::ReduRuziDialog tray(desktop.stack.platform, desktop.port, ownPath);
    kxra::platform::LogindWatch session(QDBusConnection::systemBus(), nullptr, false);
    QObject::connect(&session, &kxra::platform::LogindWatch::sessionStateChanged, &tray,
        &kxra::ui::ReduRuziDialog::setSession);
    QString error;
    if (!session.start(&error)) // then the session counts as in front and unlocked
        KXRA_WARN() << "no session state:" << error.toStdString();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        kxra::ui::showNoTrayNotice();
    QObject::connect(&tray, &kxra::ui::ReduRuziDialog::finishedProgram, [] { QCoreApplication::exit(0); });
    // Once start-up has settled (the icon registered, the notice given) the program only
    // waits: what start-up alone needed goes back, once, and nothing wakes it after.
    // Said before, not after: the log's code would come back at once.
    QTimer::singleShot(kIdleAfterStartMs, [] {
        KXRA_LOG() << "idle: start-up pages given back";
        kxra::platform::releaseIdleMemory();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // The one option: the password mode takes no command line, and every other
    // argument is left alone as before. Answered before any display is opened.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        const std::string name(argv[0]);
        std::printf("%s %s\n", name.substr(name.rfind('/') + 1).c_str(), kxra::app::ProgramReleaseText);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The menu entry's name: Wayland compositors find the window's icon and title by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kestrel.SecureDrive"));
    // On X11 the window finder and the Caps Lock indicator share Qt's display connection.
    if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>())
        kxra::platform::useSharedX11Display(x11->display());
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
    kxra::flows::DriveStackOptions stackOptions;
    stackOptions.trace = trace.get();
    kxra::ui::DesktopStack desktop(platform, stackOptions);

    const std::string ownPath = kxra::app::ownExecutablePath();
    // Boxes without an owner: no window exists yet.
    const kxra::app::StartupResult started = kxra::app::RunStartup(desktop.stack.state, platform,
        desktop.port, kxra::app::StartupRequest { argc > 0 ? argv[0] : "", ownPath });

    switch (started.outcome) {
    case kxra::app::StartupOutcome::Ended:
        return 0;
    case kxra::app::StartupOutcome::RunTrayDialog:
        return runTray(desktop, ownPath);
    case kxra::app::StartupOutcome::RunPasswordDialog:
        break;
    }

    kxra::ui::PasswordDialogOptions options;
    options.ownProgram = ownPath;
#ifdef KXRA_PACKAGED_RESIDENT
    options.packagedResident = KXRA_PACKAGED_RESIDENT; // the package's reduruzi.exe link
#endif
    kxra::ui::PasswordDialog dialog(desktop, options);
    QObject::connect(&dialog, &QDialog::finished, &application, [] { QCoreApplication::exit(0); });
    dialog.show();
    dialog.startAdmission();
    return application.exec();
}
