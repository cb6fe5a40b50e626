#pragma once

// The start-up decisions that need nothing but names: the run mode from the name the
// program was started by, the instance folder of a version, and whether the program
// already runs from its instance folder.

#include "app/program_state.h"

#include <string>

namespace kxra::app {

// The last 12 characters of argv[0], lower-cased, equal to "reduruzi.exe" select the
// resident mode; any other name (a shorter one included) the password mode.
RunModeKind runModeFromProgramPath(const std::string& argv0);

// "PL" + the compact version number.
std::string instanceFolderName(int compactVersion);

// The folder of a path with its trailing separator ("/a/b/" for "/a/b/c").
std::string folderOf(const std::string& path);

// The two folders name the same place when compared without regard to letter case
// (as the system compares them), trailing separators ignored.
bool sameFolderIgnoringCase(const std::string& a, const std::string& b);

// The file name the copy in the instance folder carries for a mode.
const char* instanceProgramName(RunModeKind mode);

} // namespace kxra::app
