#pragma once

// The handles a started program inherits: exactly its three standard streams and
// nothing else of ours, whatever else a library left inheritable.

#include "platform/win/unique_handle.h"

#include <windows.h>

#include <vector>

namespace kxra::platform::win {

class InheritableHandles {
public:
    InheritableHandles() = default;
    ~InheritableHandles();
    InheritableHandles(const InheritableHandles&) = delete;
    InheritableHandles& operator=(const InheritableHandles&) = delete;

    // The three streams on NUL.
    bool openNull();
    // Standard input on NUL, output and errors on the given handle (duplicated).
    bool nullInputAndOutputTo(HANDLE output);
    // The start-up record: the streams and the list of handles to pass; an empty record
    // when no stream was set (nothing is inherited then).
    STARTUPINFOEXW startupInfo();
    BOOL inherit() const { return m_streams.empty() ? FALSE : TRUE; }
    // Closes this process's copies once the program has started with its own.
    void close() { m_streams.clear(); }

private:
    bool setStreams(HANDLE input, HANDLE output, HANDLE errors);
    std::vector<UniqueHandle> m_streams; // input, output, errors
    std::vector<HANDLE> m_list;
    std::vector<unsigned char> m_attributes;
};

} // namespace kxra::platform::win
