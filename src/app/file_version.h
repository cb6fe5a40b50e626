#pragma once

// File versions. Our own programs carry their version record as a marker text inside
// the executable ("KXRA-FILEVERSION=1, 8, 0, 8"), found by scanning the file; Windows
// executables (the antivirus program) carry it in their PE version resource.
// Failures are shown through the UI port as the system's own SYSTEM-ERROR texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kxra::app {

class UiPort;

// "\StringFileInfo\041104b0\FileVersion"; number = the characters 0, 3, 6 and 9 of the
// text read as a decimal number ("1, 8, 0, 8" -> 1808). 1 read, 0 failed (after a message).
[[nodiscard]] int GetMyFileVersion(UiPort& ui, const std::string& path, int* number, std::string* text);

// "\VarFileInfo\Translation", then "\StringFileInfo\%04x%04x\FileVersion" parsed as
// "%d.%d.%d.%d" and printed "%d%d%d%d". 1 read, 0 failed (after a message); a file
// without a version record gives 1 with an empty text.
[[nodiscard]] int GetFileVersionNumber(UiPort& ui, const std::string& path, int* number, std::string* text);

// The compact number of a "a, b, c, d" text: characters 0, 3, 6, 9 as the four decimal
// places of one number; a place without a digit counts as 0.
int compactVersionNumber(const std::string& text);
// "%d.%d.%d.%d" -> "%d%d%d%d" -> number; nothing when it does not fit an int.
std::optional<int> dottedVersionNumber(const std::string& text);

// The version text of our own marker in a file's bytes, if present.
std::optional<std::string> findVersionMarker(std::span<const std::uint8_t> bytes);

// The marker compiled into this program.
const char* ownVersionMarker();

} // namespace kxra::app
