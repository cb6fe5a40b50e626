// kxra.exe: the command line of the password tool on Windows.

#include "cli/exit_codes.h"
#include "cli/kxra.h"
#include "flows/autologin/autologin_entries.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "platform/win/command_arguments.h"
#include "platform/win/console_text.h"
#include "platform/win/dpapi_key_vault.h"
#include "platform/win/win_services.h"
#include "strings/language.h"
#include "vdrive/system_device_bus.h"
#include "vdrive/virtual_bus.h"
#include "vdrive/virtual_file_attributes.h"

#include <iostream>

int main()
{
    kxra::platform::occupyClosedStandardDescriptors();
    // Messages are UTF-8: the console shows them so while kxra runs.
    const kxra::platform::win::Utf8Console console;
    // Windows tells the user's language itself; the variables still win where set.
    if (kxra::platform::win::systemChoosesJapanese())
        kxra::strings::setLanguageOverride(kxra::strings::Language::Japanese);
    const std::vector<std::string> args = kxra::platform::win::commandLineArguments();
    // A trace asked for but not writable is said at once, not discovered missing later.
    std::string traceError;
    auto trace = kxra::transport::CommandTrace::fromEnvironment(&traceError);
    if (!traceError.empty()) {
        std::cerr << "kxra: " << traceError << "\n";
        return kxra::cli::ExitUsage;
    }
    auto bus = kxra::vdrive::makeSystemDeviceBus();
    kxra::platform::win::WinServices services;
    auto attributes = kxra::vdrive::makeFileAttributesFromEnvironment(services.attributes);
    kxra::platform::Platform platform = services.platform(*bus, attributes.get());
    // AutoLogin keys are sealed for this user where the system's data protection answers,
    // else they stay masked in the settings.
    kxra::platform::win::DpapiKeyVault vault(services.settings.location());
    kxra::flows::useAutoLoginKeyVault(&vault);
    auto terminal = kxra::platform::openControllingTerminal();
    kxra::cli::KxraEnvironment environment { platform, terminal.get() };
    environment.trace = trace.get();
    environment.stdinIsTerminal = kxra::platform::standardInputIsTerminal();
    const int code = kxra::cli::runKxra(args, std::cin, std::cout, std::cerr, environment);
    if (const std::string fault = kxra::vdrive::takeDriveFault(); !fault.empty() && code != kxra::cli::ExitOk)
        std::cerr << "kxra: the virtual drive failed: " << fault << "\n";
    return code;
}
