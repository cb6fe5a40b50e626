#include "platform/win/format_com_program.h"

#include "platform/win/win_text.h"

#include <windows.h>

#include <cerrno>

namespace kxra::platform::win {

namespace {

// The first 11 characters of a UTF-8 text, never a part of one.
std::string firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size() && characters < count; ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return std::string(text.substr(0, end));
}

std::optional<std::string> systemDirectory()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    return narrow(std::wstring_view(folder, length));
}

} // namespace

std::vector<std::string> formatComArguments(const std::string& letter, int fatBits, std::string_view label)
{
    return { letter, fatBits == 32 ? "/FS:FAT32" : "/FS:FAT", "/Q", "/V:" + firstCharacters(label, 11), "/X",
        "/U", "/backup" };
}

FormatComProgram::FormatComProgram(std::optional<std::string> systemFolder)
    : m_systemFolder(std::move(systemFolder))
{
}

std::vector<std::string> FormatComProgram::searchPaths()
{
    const auto folder = m_systemFolder ? m_systemFolder : systemDirectory();
    if (!folder || folder->empty())
        return {};
    return { *folder + "\\FORMAT.COM" };
}

int FormatComProgram::checkTarget(DeviceBus& bus, const std::string& unitNode)
{
    std::string letter;
    return bus.unitDriveLetter(unitNode, letter) == -EXDEV ? -EXDEV : 0;
}

int FormatComProgram::arguments(DeviceBus& bus, const std::string& unitNode, int fatBits,
    std::string_view label, std::vector<std::string>& out)
{
    std::string letter;
    if (const int rc = bus.unitDriveLetter(unitNode, letter); rc != 0)
        return rc == -EXDEV ? -EXDEV : -ENOENT;
    out = formatComArguments(letter, fatBits, label);
    return 0;
}

} // namespace kxra::platform::win

namespace kxra::platform {

FormatProgram& systemFormatProgram()
{
    static win::FormatComProgram program;
    return program;
}

} // namespace kxra::platform
