#include "platform/native_program.h"

#include "platform/win/win_text.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kxra::platform {

namespace {

// The processor this program was built for, from its own image's header.
WORD ownMachine()
{
    const auto* base = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->FileHeader.Machine;
}

} // namespace

bool isNativeProgram(const std::string& path)
{
    std::ifstream in(std::filesystem::path(win::widen(path)), std::ios::binary);
    unsigned char dos[64] = {};
    if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    // e_lfanew: where the PE signature and the file header are.
    std::uint32_t at = 0;
    std::memcpy(&at, dos + 0x3c, sizeof at);
    unsigned char pe[6] = {};
    if (at < sizeof dos || !in.seekg(at) || !in.read(reinterpret_cast<char*>(pe), sizeof pe))
        return false;
    const WORD machine = static_cast<WORD>(pe[4] | (pe[5] << 8));
    return std::memcmp(pe, "PE\0\0", 4) == 0 && machine == ownMachine();
}

} // namespace kxra::platform
