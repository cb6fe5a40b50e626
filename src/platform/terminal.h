#pragma once

// The controlling terminal, for questions and for passwords typed without echo.

#include <memory>
#include <string>

namespace kxra::platform {

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void write(const std::string& text) = 0;
    // One character typed, or -1 at the end of input or on an error.
    virtual int readChar() = 0;
    // Echo off (secret) or on again; false when it cannot be switched off. While the
    // echo is off, a signal or event that ends the process puts it back first.
    virtual bool setEcho(bool on) = 0;
};

// The process's controlling terminal, or nothing when there is none.
std::unique_ptr<Terminal> openControllingTerminal();

// True when the process's standard input is a terminal.
bool standardInputIsTerminal();

} // namespace kxra::platform
