#pragma once

// Copying the running program to where it will be started from. The copy is written
// to a temporary name in the target folder, made executable (0755), flushed and then
// renamed over the target, so the target is at every instant either the old file or
// the complete new one and a half-copied program is never started.
//
// A target that is running right now (the kernel refuses to open it for writing with
// ETXTBSY, Windows with a sharing violation) is left alone: that is the system's
// "sharing violation", and the caller starts the existing copy instead.

#include <string>

namespace kxra::app {

enum class CopyOutcome {
    Copied,
    InUse, // the target is a running program (ETXTBSY, EBUSY); it was not touched
    Failed, // error holds the errno; the target is unchanged and no temporary file is left
};

CopyOutcome copyProgram(const std::string& source, const std::string& target, int* error = nullptr);

// The path of the running executable (/proc/self/exe), or empty.
std::string ownExecutablePath();

} // namespace kxra::app
