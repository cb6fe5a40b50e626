// kxra: the command line of the password tool.

#include "cli/kxra.h"
#include "platform/linux/linux_services.h"
#include "vdrive/system_device_bus.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    // The settings store and the D-Bus client expect an application object.
    QCoreApplication application(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto bus = kxra::vdrive::makeSystemDeviceBus();
    kxra::platform::LinuxServices services;
    kxra::platform::Platform platform = services.platform(*bus);
    auto terminal = kxra::cli::openControllingTerminal();
    kxra::cli::KxraEnvironment environment { platform, terminal.get() };
    return kxra::cli::runKxra(args, std::cin, std::cout, std::cerr, environment);
}
