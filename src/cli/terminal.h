#pragma once

// The controlling terminal, for questions and for passwords typed without echo.

#include <memory>
#include <string>

namespace kxra::cli {

class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void write(const std::string& text) = 0;
    // One character typed, or -1 at the end of input or on an error.
    virtual int readChar() = 0;
    // Echo off (secret) or on again; false when it cannot be switched off.
    virtual bool setEcho(bool on) = 0;
};

// The process's controlling terminal (/dev/tty), or nothing when there is none.
std::unique_ptr<Terminal> openControllingTerminal();

} // namespace kxra::cli
