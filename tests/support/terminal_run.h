#pragma once

// Runs a built program on a new pseudo-terminal, as a person at a terminal runs it: the
// terminal is its controlling terminal and its standard streams. Each answer is typed
// once the screen shows its prompt, so whatever the terminal echoes is on the screen.

#include "support/program_run.h"

#include <string>
#include <vector>

namespace kxra::test {

struct TerminalAnswer {
    std::string prompt; // typed after this text appears (after the previous answer)
    std::string typed;
    // Typed only once the program has switched the echo off, as a person types after the
    // prompt (input typed before the switch is flushed with it).
    bool secret = true;
};

// result.out is everything the terminal showed (both streams); result.err stays empty.
ProgramResult runOnTerminal(const ProgramRun& run, const std::vector<TerminalAnswer>& answers);

} // namespace kxra::test
