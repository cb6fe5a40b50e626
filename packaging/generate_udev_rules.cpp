// Writes the udev rules of the model table to standard output (run by the build).

#include "app/udev_rules.h"

#include <iostream>

int main()
{
    std::cout << kxra::app::udevRulesText();
    return std::cout.good() ? 0 : 1;
}
