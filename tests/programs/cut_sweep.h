#pragma once

// The cut sweep: one operation of kxra run again and again against a drive put back
// to the same state each time, cut at one command index per run by an unplug, a lost
// reply or a failed command (a sample of the indexes by default, every one with
// KXRA_CUT_STRIDE=1). After each run the drive is plugged in again and the case's
// judge compares what the program said (exit code, messages) with what the drive then
// takes.

#include "programs/drive_pages.h"
#include "programs/virtual_bus_drive.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace kxra::test {

enum class Cut { Unplug, Drop, Fail };
const char* cutOption(Cut cut);

// "a\nb\n" for standard input.
std::string lines(std::initializer_list<const char*> texts);
bool contains(const std::string& text, const std::string& part);

// The drive of a case, made once and put back before every cut. The user's settings
// (home()) are emptied with it, so that what one run registered there is gone too.
class CutFixture {
public:
    // prepare brings the new drive (plugged) into the state the operation starts from
    // and returns what it appends to the command line (a Pin-code, say).
    using Prepare = std::function<std::vector<std::string>(CutFixture&)>;
    CutFixture(const std::vector<std::string>& createOptions, const Prepare& prepare);

    VirtualBusDrive& drive() { return m_drive; }
    // What prepare appended to the command line.
    const std::vector<std::string>& extraArgs() const { return m_extraArgs; }
    // Pages 1 and 3 before the operation.
    const DrivePages& before() const { return m_before; }
    int slotsBefore() const { return m_slotsBefore; }
    // Back to the state after prepare, plugged.
    void restore();

private:
    VirtualBusDrive m_drive;
    std::filesystem::path m_template;
    std::filesystem::path m_settingsTemplate;
    std::vector<std::string> m_extraArgs;
    DrivePages m_before;
    int m_slotsBefore = 0;
};

// What one cut run left.
struct CutRun {
    std::string where; // "change_password --drop 57"
    ProgramResult run; // what the program said
    bool unitOpen = false; // area 0 open when the program ended (before the drive was plugged again)
    DrivePages after; // pages 1 and 3 with the drive plugged in again
};

struct SweepCase {
    const char* name;
    std::vector<std::string> createOptions;
    std::vector<std::string> command; // kxra arguments of the operation cut
    std::string input; // its standard input
    int seed = 0; // moves the sampled indexes apart between operations
    CutFixture::Prepare prepare;
    // Commands (command-block hexadecimal prefixes) around which the drive's state
    // turns; the last of each and the command after it are cut with every kind of cut.
    std::vector<std::string> turningCommands;
    // Judges one run: the exit code and message against what the drive takes now
    // (it may act on the drive, which is put back before the next run).
    std::function<void(CutFixture&, const CutRun&)> judge;
};

// The case's name in test listings (ctest names the test after it).
void PrintTo(const SweepCase& c, std::ostream* out);

// The commands one uncut run sends, and the indexes every kind of cut must hit.
struct Profile {
    int commands = 0;
    std::set<int> turning;
};
Profile profileOf(CutFixture& fixture, const SweepCase& c);

// Runs the case once per sampled index and kind of cut, calling its judge each time;
// stops at the first run that fails a check.
void runCutSweep(const SweepCase& c);

// Judges of the password operations. After every run the drive opens with the password
// page 1 names (finishing a cut change from the previous one where the drive asks) and
// the cut never raised the failure count; the exit code says which password that is:
// 0 the new one and the unit open (doneText said), 11 the new one with the unit not
// open, 12 not known (and said so), anything else the old one.
enum class PasswordOperation { Register, FirstUseChange, Change };
void judgePasswordRun(CutFixture& fixture, const CutRun& r, PasswordOperation operation,
    const char* oldPassword, const char* newPassword, const char* hint);

} // namespace kxra::test
