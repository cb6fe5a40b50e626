#include "platform/linux/linux_host_info.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <linux/capability.h>
#include <pwd.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace kxra::platform {

namespace {
constexpr unsigned RawIoBit = 17; // CAP_SYS_RAWIO
constexpr int AnswerNotFound = 4;
} // namespace

std::string LinuxHostInfo::computerName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string host(name);
    return host.substr(0, 15);
}

std::string LinuxHostInfo::userName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry {};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        return result->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::optional<bool> rawIoInStatusText(const std::string& statusText)
{
    std::istringstream lines(statusText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("CapEff:", 0) != 0)
            continue;
        std::string hex = line.substr(7);
        auto first = hex.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::nullopt;
        hex = hex.substr(first);
        char* end = nullptr;
        errno = 0;
        unsigned long long mask = std::strtoull(hex.c_str(), &end, 16);
        if (errno != 0 || end == hex.c_str())
            return std::nullopt;
        return ((mask >> RawIoBit) & 1u) != 0;
    }
    return std::nullopt;
}

int LinuxHostInfo::mayUseRawScsi(bool& isPrivileged)
{
    isPrivileged = false;
    if (geteuid() == 0) {
        isPrivileged = true;
        return 0;
    }
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) == 0) {
        isPrivileged = ((data[RawIoBit / 32].effective >> (RawIoBit % 32)) & 1u) != 0;
        return 0;
    }
    std::ifstream status("/proc/self/status");
    std::stringstream text;
    text << status.rdbuf();
    if (auto answer = rawIoInStatusText(text.str())) {
        isPrivileged = *answer;
        return 0;
    }
    return AnswerNotFound;
}

bool LinuxHostInfo::is64BitMachine()
{
    utsname name {};
    if (uname(&name) != 0)
        return sizeof(void*) == 8;
    std::string machine = name.machine;
    return machine.find("64") != std::string::npos || machine == "s390x";
}

} // namespace kxra::platform
