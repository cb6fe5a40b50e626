#pragma once

// The stand-in program (tests/tools/windows/process_helper.cpp), built beside the tests.

#include "platform/file.h"

#include <filesystem>
#include <string>

namespace kxra::test {

inline std::string helperProgram()
{
    return (std::filesystem::path(platform::ownExecutablePath()).parent_path() / "kxra-test-helper.exe")
        .string();
}

} // namespace kxra::test
