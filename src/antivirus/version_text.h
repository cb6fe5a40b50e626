#pragma once

// The antivirus version text the Option title shows on an antivirus model.

#include <string>

namespace kxra::app {
class UiPort;
}

namespace kxra::antivirus {

// "TMUSB Ver---" when the management unit has no AntiVirus/TmSync.exe, else
// "  TMUSB Ver" followed by the program's file version text. When the version record
// cannot be read the reader's message is shown and text keeps what it held.
void BuildAntivirusVersionText(app::UiPort& ui, const std::string& manageMountPoint, std::string& text);

} // namespace kxra::antivirus
