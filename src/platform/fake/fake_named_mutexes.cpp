#include "platform/fake/fake_named_mutexes.h"

namespace kxra::platform {

namespace {
class FakeHold : public NamedMutexHold {
public:
    FakeHold(std::shared_ptr<std::set<std::string>> held, std::string name)
        : m_held(std::move(held))
        , m_name(std::move(name))
    {
    }
    ~FakeHold() override { m_held->erase(m_name); }

private:
    std::shared_ptr<std::set<std::string>> m_held;
    std::string m_name;
};
} // namespace

std::unique_ptr<NamedMutexHold> FakeNamedMutexes::tryCreate(const std::string& name)
{
    m_attempts.push_back(name);
    if (auto it = m_elsewhereFor.find(name); it != m_elsewhereFor.end() && it->second > 0) {
        --it->second;
        return nullptr;
    }
    if (m_elsewhere.count(name) || m_held->count(name))
        return nullptr;
    m_held->insert(name);
    return std::make_unique<FakeHold>(m_held, name);
}

bool FakeNamedMutexes::endHolder(const std::string& name, unsigned waitMs)
{
    (void)waitMs;
    if (!m_elsewhere.count(name))
        return false;
    m_endRequests.push_back(name);
    if (m_staying.count(name))
        return false;
    m_elsewhere.erase(name);
    return true;
}

} // namespace kxra::platform
