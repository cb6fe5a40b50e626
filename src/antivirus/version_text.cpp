#include "antivirus/version_text.h"

#include "antivirus/antivirus_files.h"
#include "app/file_version.h"

#include <filesystem>

namespace kxra::antivirus {

void BuildAntivirusVersionText(app::UiPort& ui, const std::string& manageMountPoint, std::string& text)
{
    const std::filesystem::path program
        = std::filesystem::path(manageMountPoint) / kProgramFolder / kProgramName;
    std::error_code ec;
    if (manageMountPoint.empty() || !std::filesystem::exists(program, ec)) {
        text = "TMUSB Ver---";
        return;
    }
    int number = 0;
    std::string version;
    if (app::GetFileVersionNumber(ui, program.string(), &number, &version) == 0)
        return;
    text = "  TMUSB Ver" + version;
}

} // namespace kxra::antivirus
