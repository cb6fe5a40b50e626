#pragma once

// An open file of the system, owned by one object: closed exactly once, when the owner
// goes; moved, never copied. Every layer reads, writes and locks files through it, so
// that none needs the system's own calls. Files the tool creates are private to the
// user (mode 0600 on Linux). Results are errno-style: 0 or a byte count on success,
// -errno on failure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kxra::platform {

struct FileOpen {
    enum class Access { Read, Write, ReadWrite };
    enum class Create {
        No, // the file must exist
        IfMissing, // opened as it is, created when missing
        Truncate, // created when missing, emptied when present
        New, // created; EEXIST when something of that name exists
    };
    Access access = Access::Read;
    Create create = Create::No;
    bool append = false; // every write goes to the end, in one piece
    bool noLink = false; // a symbolic link as the last component is refused (ELOOP)
    // Anything but a regular file (a FIFO, a device, a folder) is refused with
    // kFileNotRegular; the open itself never waits on such a thing.
    bool regularOnly = false;
    bool folder = false; // opens a folder, for its attributes or to sync it
};

// File::open's error for a path that names something other than a regular file.
inline constexpr int kFileNotRegular = -1;

enum class FileLockKind { Shared, Exclusive };

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Nothing open (valid() false) and *error set to the errno (or kFileNotRegular) on failure.
    static File open(const std::string& path, const FileOpen& how, int* error = nullptr);
    // A new private file for reading and writing whose name is prefix followed by a few
    // characters that make it unique; *createdPath receives the name.
    static File createUnique(const std::string& prefix, std::string* createdPath, int* error = nullptr);

    bool valid() const noexcept { return m_native != kNone; }

    // One read of up to buffer.size() bytes at the current position: bytes read, 0 at
    // the end, -errno.
    long long readSome(std::span<std::uint8_t> buffer);
    // Reads until the buffer is full or the file ends: bytes read, or -errno.
    long long read(std::span<std::uint8_t> buffer);
    // Writes every byte at the current position (at the end with append): 0, or -errno
    // (-EIO when the system took nothing).
    [[nodiscard]] int write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] int write(const std::string& text);
    // Positioned transfers that repeat until done: bytes transferred (fewer only at the
    // end of the file, or when the system took nothing), or -errno.
    long long readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    long long writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // Size in bytes; nothing when it cannot be read.
    std::optional<std::uint64_t> size();
    // Truncates or extends (sparsely) to the size: 0 or -errno.
    [[nodiscard]] int resize(std::uint64_t bytes);
    // Gives the range's blocks back to the file system; it reads as zeros: 0 or -errno.
    [[nodiscard]] int punchHole(std::uint64_t offset, std::uint64_t length);
    // The first range holding data at or after offset ([start, end)); nothing when only
    // a hole (or nothing) follows. A file system without holes answers the whole rest.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> nextData(std::uint64_t offset);
    // Writes the file's data and metadata through to the disk: 0 or -errno.
    [[nodiscard]] int sync();
    // Makes the file a program its owner may run (mode 0755): 0 or -errno.
    [[nodiscard]] int makeExecutable();
    // Leaves the file to its owner alone (mode 0600 where others had any access): 0 when
    // it is private now, or -errno.
    [[nodiscard]] int makePrivate();

    // Advisory locks between processes, dropped by the system when the holder ends.
    // tryLock: 0, -EWOULDBLOCK when another holds a conflicting lock, or -errno.
    [[nodiscard]] int tryLock(FileLockKind kind);
    // Waits until the lock is granted: 0 or -errno.
    [[nodiscard]] int lock(FileLockKind kind);
    void unlock();

    // Closes now and tells whether the close succeeded: a file written may report its
    // last write error only here. 0 or -errno.
    [[nodiscard]] int close();

    // The system's own handle (a descriptor on Linux, a HANDLE on Windows), for the
    // platform's implementations only.
    using Native = std::intptr_t;
    Native native() const noexcept { return m_native; }

private:
    static constexpr Native kNone = -1;
    explicit File(Native native) noexcept
        : m_native(native)
    {
    }
    Native m_native = kNone;
};

// Writes a folder's entries through to the disk (after a rename in it): 0 or -errno.
[[nodiscard]] int syncFolder(const std::string& path);

// Creates a folder only its owner may use: 0, or -errno (-EEXIST when something of
// that name is there, -EROFS on a read-only volume).
[[nodiscard]] int makePrivateFolder(const std::string& path);

// The running program's own file; empty when the system does not tell.
std::string ownExecutablePath();

// True when path names a regular file the user may run.
bool isExecutableFile(const std::string& path);

// The bytes the file takes on its disk (less than its size where it has holes);
// nothing when it cannot be told.
std::optional<std::uint64_t> allocatedBytes(const std::string& path);

} // namespace kxra::platform
