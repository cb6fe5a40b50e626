// kxra-vdrive.exe: the virtual drive on Windows, the same commands and drive folders as
// on Linux.

#include "platform/win/command_arguments.h"
#include "platform/win/console_text.h"
#include "vdrive/vdrive_cli.h"

#include <iostream>

int main()
{
    // Paths and messages are UTF-8: the arguments come from the wide command line, and
    // the console shows UTF-8 while the program runs.
    const kxra::platform::win::Utf8Console console;
    return kxra::vdrive::runVdriveCli(kxra::platform::win::commandLineArguments(), std::cout, std::cerr);
}
