// kxra: the command line of the password tool.

#include "cli/exit_codes.h"
#include "cli/kxra.h"
#include "flows/autologin/autologin_entries.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/secret_service_vault.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "vdrive/system_device_bus.h"
#include "vdrive/virtual_bus.h"
#include "vdrive/virtual_file_attributes.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    kxra::platform::occupyClosedStandardDescriptors();
    // The settings store and the D-Bus client expect an application object.
    QCoreApplication application(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // A trace asked for but not writable is said at once, not discovered missing later.
    std::string traceError;
    auto trace = kxra::transport::CommandTrace::fromEnvironment(&traceError);
    if (!traceError.empty()) {
        std::cerr << "kxra: " << traceError << "\n";
        return kxra::cli::ExitUsage;
    }
    auto bus = kxra::vdrive::makeSystemDeviceBus();
    kxra::platform::LinuxServices services;
    if (const std::string why = services.settings.unusable(); !why.empty())
        std::cerr << "kxra: the settings file " << services.settings.fileName() << " is " << why
                  << ": it is neither read nor written (AutoLogin and the settings stay off)\n";
    auto attributes = kxra::vdrive::makeFileAttributesFromEnvironment(services.attributes);
    kxra::platform::Platform platform = services.platform(*bus, attributes.get());
    // AutoLogin keys go to the Secret Service where one answers, else stay in the settings.
    kxra::platform::SecretServiceVault vault(services.settings.fileName());
    kxra::flows::useAutoLoginKeyVault(&vault);
    auto terminal = kxra::platform::openControllingTerminal();
    kxra::cli::KxraEnvironment environment { platform, terminal.get() };
    environment.trace = trace.get();
    environment.stdinIsTerminal = kxra::platform::standardInputIsTerminal();
    const int code = kxra::cli::runKxra(args, std::cin, std::cout, std::cerr, environment);
    // A virtual drive that could not keep its state says why (a full disk, say), beside
    // the error the command showed.
    if (const std::string fault = kxra::vdrive::takeDriveFault(); !fault.empty() && code != kxra::cli::ExitOk)
        std::cerr << "kxra: the virtual drive failed: " << fault << "\n";
    return code;
}
