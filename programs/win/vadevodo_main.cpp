// VADEVODO.exe on Windows: the password tool as native dialogs. Started from the drive it
// copies itself into the user's instance folder (%APPDATA%\KXRA\PL<version>) and starts
// the copy; the copy shows the password dialog and, after the unlock, watches the unit.
// Named reduruzi.exe (the copy in the Startup folder) it runs the resident tray program.

#include "app/password_app.h"
#include "app/program_copy.h"
#include "flows/autologin/autologin_entries.h"
#include "flows/drive_stack.h"
#include "platform/win/command_arguments.h"
#include "platform/win/console_text.h"
#include "platform/win/dpapi_key_vault.h"
#include "platform/win/win_services.h"
#include "strings/language.h"
#include "strings/message_ids.h"
#include "transport/command_trace.h"
#include "ui/win/win_monitor.h"
#include "ui/win/win_password_dialog.h"
#include "ui/win/win_tray_dialog.h"
#include "ui/win/win_ui_port.h"
#include "vdrive/system_device_bus.h"
#include "vdrive/virtual_file_attributes.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

int main()
{
    // Windows tells the user's language itself; the variables still win where set.
    if (kxra::platform::win::systemChoosesJapanese())
        kxra::strings::setLanguageOverride(kxra::strings::Language::Japanese);
    INITCOMMONCONTROLSEX controls { sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    kxra::ui::win::WinUiPort port;
    // A trace asked for but not writable is said at once, not discovered missing later.
    std::string traceError;
    auto trace = kxra::transport::CommandTrace::fromEnvironment(&traceError);
    if (!traceError.empty()) {
        port.showMessage(kxra::app::UiMessage { 0, {}, traceError, {}, kxra::app::MessageIcon::Error });
        return 1;
    }
    auto bus = kxra::vdrive::makeSystemDeviceBus();
    kxra::platform::win::WinServices services;
    auto attributes = kxra::vdrive::makeFileAttributesFromEnvironment(services.attributes);
    kxra::platform::Platform platform = services.platform(*bus, attributes.get());
    // AutoLogin keys are sealed for this user where the system's data protection answers.
    kxra::platform::win::DpapiKeyVault vault(services.settings.location());
    kxra::flows::useAutoLoginKeyVault(&vault);
    kxra::flows::DriveStackOptions stackOptions;
    stackOptions.trace = trace.get();
    kxra::flows::DriveStack stack(platform, port, stackOptions);

    const std::string ownPath = kxra::app::ownExecutablePath();
    // Boxes without an owner: no window exists yet. The mode comes from the name the
    // program was started by (argv[0]), not from its arguments.
    const kxra::app::StartupResult started = kxra::app::RunStartup(stack.state, platform, port,
        kxra::app::StartupRequest { kxra::platform::win::programNameAsStarted(), ownPath });
    switch (started.outcome) {
    case kxra::app::StartupOutcome::Ended:
        return 0;
    case kxra::app::StartupOutcome::RunTrayDialog:
        return kxra::ui::win::runTrayProgram(platform, port, ownPath);
    case kxra::app::StartupOutcome::RunPasswordDialog:
        break;
    }

    kxra::ui::win::WinPasswordDialogOptions options;
    options.ownProgram = ownPath;
    kxra::ui::win::PasswordDialogEnd end = kxra::ui::win::PasswordDialogEnd::Closed;
    {
        kxra::ui::win::WinPasswordDialog dialog(stack, port, options);
        end = dialog.run();
    }
    if (const auto code = port.endedWith())
        return *code;
    if (end == kxra::ui::win::PasswordDialogEnd::Opened)
        return kxra::ui::win::runUnitMonitor(stack, port);
    return 0;
}
