#include "platform/win/kernel_named_mutexes.h"

#include "platform/log.h"
#include "platform/win/process_tools.h"
#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace kxra::platform::win {

namespace {

bool isValidName(const std::string& name)
{
    if (name.empty() || name.size() > 200)
        return false;
    for (char c : name)
        if (c == '\\' || c == '\0')
            return false;
    return true;
}

std::wstring mutexName(const std::string& name)
{
    return L"Local\\" + widen(name);
}

std::wstring holderName(const std::string& name)
{
    return L"Local\\" + widen(name) + L".holder";
}

// The names this process holds: a mutex of ours is not "held elsewhere".
struct HeldHere {
    std::mutex lock;
    std::set<std::string> names;
};

HeldHere& heldHere()
{
    static HeldHere instance;
    return instance;
}

class KernelMutexHold : public NamedMutexHold {
public:
    KernelMutexHold(std::string name, UniqueHandle mutex, UniqueHandle holder)
        : m_name(std::move(name))
        , m_mutex(std::move(mutex))
        , m_holder(std::move(holder))
    {
        std::lock_guard guard(heldHere().lock);
        heldHere().names.insert(m_name);
    }
    ~KernelMutexHold() override
    {
        std::lock_guard guard(heldHere().lock);
        heldHere().names.erase(m_name);
    }

private:
    std::string m_name;
    UniqueHandle m_mutex;
    UniqueHandle m_holder;
};

// The section that names the holder: this process's id in its first bytes.
UniqueHandle recordHolder(const std::string& name)
{
    UniqueHandle section(::CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), holderName(name).c_str()));
    if (!section.valid())
        return section;
    if (void* view = ::MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
        const DWORD id = ::GetCurrentProcessId();
        std::memcpy(view, &id, sizeof id);
        ::UnmapViewOfFile(view);
    }
    return section;
}

DWORD recordedHolder(const std::string& name)
{
    const UniqueHandle section(::OpenFileMappingW(FILE_MAP_READ, FALSE, holderName(name).c_str()));
    if (!section.valid())
        return 0;
    DWORD id = 0;
    if (const void* view = ::MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
        std::memcpy(&id, view, sizeof id);
        ::UnmapViewOfFile(view);
    }
    return id;
}

bool exists(const std::string& name)
{
    const UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, mutexName(name).c_str()));
    return mutex.valid() || ::GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

std::unique_ptr<NamedMutexHold> KernelNamedMutexes::tryCreate(const std::string& name)
{
    m_unavailable.clear();
    if (!isValidName(name))
        return nullptr;
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutexName(name).c_str()));
    const DWORD code = ::GetLastError();
    if (!mutex.valid()) {
        if (code == ERROR_ACCESS_DENIED)
            return nullptr; // made by another program of the session that keeps it
        m_unavailable = "the named mutex " + name + " cannot be created: " + windowsErrorText(code);
        KXRA_WARN() << m_unavailable;
        return nullptr;
    }
    if (code == ERROR_ALREADY_EXISTS)
        return nullptr; // "the mutex already existed": another instance holds it
    UniqueHandle holder = recordHolder(name);
    if (!holder.valid())
        KXRA_LOG() << "mutex holder not recorded:" << name << ::GetLastError();
    return std::make_unique<KernelMutexHold>(name, std::move(mutex), std::move(holder));
}

bool KernelNamedMutexes::heldElsewhere(const std::string& name)
{
    if (!isValidName(name))
        return false;
    {
        std::lock_guard guard(heldHere().lock);
        if (heldHere().names.count(name) != 0)
            return false;
    }
    return exists(name);
}

bool KernelNamedMutexes::endHolder(const std::string& name, unsigned waitMs)
{
    if (!heldElsewhere(name))
        return false;
    const DWORD holder = recordedHolder(name);
    // Only a process of this user: a stale or forged number never ends another's program.
    if (holder == 0 || holder == ::GetCurrentProcessId() || !runsAsThisUser(holder))
        return false;
    if (!askProcessToEnd(holder)) {
        KXRA_WARN() << "the holder of" << name << "cannot be asked to end" << ::GetLastError();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (exists(name)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace kxra::platform::win
