#pragma once

// A client of the desktop's disk service (UDisks2) on a D-Bus bus: finds the block
// object of a device node, unmounts and mounts its file systems, powers a drive off.
// Every call asks for no user interaction (no password prompt); a refusal comes back
// as -errno:
//   org.freedesktop.UDisks2.Error.DeviceBusy      -EBUSY
//   ...Error.NotAuthorized* / AccessDenied        -EACCES
//   ...Error.NotMounted / AlreadyMounted          treated as done (0)
//   no such device node in the service            -ENODEV
//   service or bus unreachable                    -ENOSYS
//   anything else                                 -EIO
// The bus is the system bus by default; tests give the address of a private one.

#include <cstdint>
#include <string>
#include <vector>

namespace kxra::platform {

class Udisks2Client {
public:
    // busAddress "" = the system bus.
    explicit Udisks2Client(std::string busAddress = {});
    ~Udisks2Client();
    Udisks2Client(const Udisks2Client&) = delete;
    Udisks2Client& operator=(const Udisks2Client&) = delete;

    struct BlockInfo {
        std::string objectPath;
        std::string device; // "/dev/sdc1"
        std::string drive; // object path of the drive ("/" when none)
        bool hasFilesystem = false;
        std::vector<std::string> mountPoints;
    };
    // Every block object of the service; -errno on failure.
    [[nodiscard]] int blocks(std::vector<BlockInfo>& out);

    // Unmounts every mounted file system of the disk `unitNode` and of its partitions
    // (the block objects that share its drive object). 0 or -errno.
    [[nodiscard]] int unmountUnit(const std::string& unitNode);
    // The mount point of the unit's first file system, mounting it when needed.
    [[nodiscard]] int mountUnit(const std::string& unitNode, std::string& mountPoint);
    // Has the service open the disk `unitNode` and read its partition table again
    // (Block.Rescan): the kernel looks at the medium on the way. 0 or -errno.
    [[nodiscard]] int rescan(const std::string& unitNode);
    // Unmounts the file systems of all the given units, then powers their drive off
    // (once for the drive object of the first unit that has one). 0 or -errno.
    [[nodiscard]] int powerOff(const std::vector<std::string>& unitNodes);

    // The last D-Bus error name (for the log), "" after success.
    const std::string& lastError() const { return m_lastError; }

    // -errno for a D-Bus error name.
    static int errorCode(const std::string& dbusErrorName);

private:
    struct DriveInfo {
        std::string objectPath;
        bool canPowerOff = false;
    };
    [[nodiscard]] int snapshot(std::vector<BlockInfo>& blocks, std::vector<DriveInfo>& drives);
    // One method taking only the options a{sv}; a string answer when asked. 0 or -errno.
    [[nodiscard]] int call(const std::string& path, const std::string& interface, const std::string& method,
        std::string* stringReply = nullptr);
    // The unit's own block and its partitions' blocks.
    static std::vector<BlockInfo> unitBlocks(const std::vector<BlockInfo>& all, const std::string& unitNode);
    std::string m_connectionName;
    std::string m_busAddress;
    std::string m_lastError;
};

} // namespace kxra::platform
