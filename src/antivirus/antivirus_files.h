#pragma once

// Where the antivirus product lives: its program and the administrator's settings
// template in the AntiVirus folder of the management unit, its hidden working folder
// with the settings in use at the root of the user unit.

namespace kxra::antivirus {

inline constexpr const char* kProgramFolder = "AntiVirus"; // on the management unit
inline constexpr const char* kProgramName = "TmSync.exe";
inline constexpr const char* kSettingsName = "USBProtect.ini";
inline constexpr const char* kWorkingFolder = "Trend Micro"; // on the user unit
inline constexpr const char* kWindowTitle = "Trend Micro USB Security for Biz";

} // namespace kxra::antivirus
