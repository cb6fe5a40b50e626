#pragma once

#include "platform/named_mutex.h"

namespace kxra::platform::win {

// Named mutexes of the system, in the session's own namespace ("Local\KXRAAES_M"): the
// system drops one when its last holder ends or crashes, so a dead holder never blocks.
// Beside each, a small named section records the holder's process id, so that a safe
// removal can ask a running monitor to end.
class KernelNamedMutexes : public NamedMutexes {
public:
    std::unique_ptr<NamedMutexHold> tryCreate(const std::string& name) override;
    std::string unavailable() const override { return m_unavailable; }
    bool heldElsewhere(const std::string& name) override;
    // A close request to the holder's windows (process_tools.h), then waits until the
    // mutex is gone.
    bool endHolder(const std::string& name, unsigned waitMs) override;

private:
    std::string m_unavailable;
};

} // namespace kxra::platform::win
