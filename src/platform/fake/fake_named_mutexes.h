#pragma once

#include "platform/named_mutex.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kxra::platform {

// Mutexes within the test process. A name can be marked as held by "another process".
class FakeNamedMutexes : public NamedMutexes {
public:
    std::unique_ptr<NamedMutexHold> tryCreate(const std::string& name) override;
    bool heldElsewhere(const std::string& name) override { return m_elsewhere.count(name) != 0; }
    // The holder elsewhere lets go when asked (unless it was told to stay).
    bool endHolder(const std::string& name, unsigned waitMs) override;

    void holdElsewhere(const std::string& name) { m_elsewhere.insert(name); }
    // Held elsewhere only for the next n attempts (a launcher that lets go soon).
    void holdElsewhereFor(const std::string& name, int attempts) { m_elsewhereFor[name] = attempts; }
    void releaseElsewhere(const std::string& name) { m_elsewhere.erase(name); }
    bool isHeld(const std::string& name) const { return m_held->count(name) != 0; }
    const std::vector<std::string>& attempts() const { return m_attempts; }
    // A holder elsewhere that does not end when asked.
    void stayElsewhere(const std::string& name) { m_staying.insert(name); }
    // The names whose holders were asked to end, in order.
    const std::vector<std::string>& endRequests() const { return m_endRequests; }

private:
    std::shared_ptr<std::set<std::string>> m_held = std::make_shared<std::set<std::string>>();
    std::set<std::string> m_elsewhere;
    std::map<std::string, int> m_elsewhereFor;
    std::vector<std::string> m_attempts;
    std::set<std::string> m_staying;
    std::vector<std::string> m_endRequests;
};

} // namespace kxra::platform
