#pragma once

// Under Wine a drive letter is a link in the prefix's dosdevices folder: a test gives a
// folder a letter of its own (as Windows gives a unit's volume one) and takes it away
// again, and puts a program into the system folder, both for as long as the object lives.

#include <filesystem>
#include <string>

namespace kxra::test {

class WineDriveLetter {
public:
    // Maps the letter ("K") onto the folder; valid() tells whether "K:\" now is that folder.
    WineDriveLetter(char letter, const std::filesystem::path& folder);
    ~WineDriveLetter();
    WineDriveLetter(const WineDriveLetter&) = delete;
    WineDriveLetter& operator=(const WineDriveLetter&) = delete;
    bool valid() const { return m_valid; }

private:
    std::string m_link; // the link's path on the Unix side
    bool m_valid = false;
};

// A copy of a program in the system folder under another name (FORMAT.COM), removed again.
class SystemFolderProgram {
public:
    SystemFolderProgram(const std::filesystem::path& program, const std::string& name);
    ~SystemFolderProgram();
    SystemFolderProgram(const SystemFolderProgram&) = delete;
    SystemFolderProgram& operator=(const SystemFolderProgram&) = delete;
    bool valid() const { return m_valid; }

private:
    std::filesystem::path m_copy;
    bool m_valid = false;
};

} // namespace kxra::test
