#pragma once

// Another program's hold on a drive: the lock file every program of ours takes for the
// drive with this serial, held by the test itself.

#include "programs/virtual_bus_drive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kxra::test {

class DriveLockHold {
public:
    DriveLockHold(VirtualBusDrive& drive, const std::string& serial)
    {
        const auto path = drive.bus().parent_path() / "runtime" / ("KXRA_DRIVE_s" + serial + ".lock");
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~DriveLockHold() { release(); }
    DriveLockHold(const DriveLockHold&) = delete;
    DriveLockHold& operator=(const DriveLockHold&) = delete;
    bool held() const { return m_fd >= 0; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

} // namespace kxra::test
