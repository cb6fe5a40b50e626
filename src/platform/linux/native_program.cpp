#include "platform/native_program.h"

#include <fstream>

namespace kxra::platform {

bool isNativeProgram(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L'
        && magic[3] == 'F';
}

} // namespace kxra::platform
