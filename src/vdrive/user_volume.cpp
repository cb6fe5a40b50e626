#include "vdrive/user_volume.h"

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_writer.h"
#include "platform/file.h"
#include "vdrive/bytes.h"
#include "vdrive/regular_file.h"
#include "vdrive/unit_files.h"
#include "vdrive/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

namespace kxra::vdrive {

namespace fs = std::filesystem;

namespace {

fs::path stagingIn(const DrivePaths& p)
{
    return p.dir / ".volume-in";
}
fs::path stagingOut(const DrivePaths& p)
{
    return p.dir / ".volume-out";
}
fs::path checkFolder(const DrivePaths& p)
{
    return p.dir / ".volume-check";
}
fs::path newImage(const DrivePaths& p)
{
    return p.dir / ".lun0.img.new";
}
fs::path notSavedNote(const DrivePaths& p)
{
    return p.dir / "volume-not-saved.txt";
}
fs::path mountRecord(const DrivePaths& p)
{
    return p.dir / "volume.mount";
}

// The volume folder must be a folder of the drive's own: through a link the unit's files
// would be copied out to, and taken back from, a place outside the drive folder.
bool volumeIsLink(const DrivePaths& p, std::string* error)
{
    std::error_code ec;
    if (!fs::is_symlink(p.volume(), ec))
        return false;
    if (error)
        *error = p.volume().string()
            + " is a symbolic link: the unit's files are kept only in a folder of the drive";
    return true;
}

// The bytes a write-back takes on the disk of the drive folder: a copy of the image's
// data and the files put into it.
std::uint64_t writeBackBytes(const DrivePaths& p)
{
    std::uint64_t bytes = platform::allocatedBytes(p.image(0).string()).value_or(0);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(p.volume(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            bytes += it->file_size(ec);
    }
    return bytes;
}

bool recordMount(const DrivePaths& p, bool mounted, std::string* error)
{
    return writeFileAtomic(mountRecord(p), mounted ? "mounted\n" : "unmounted\n", error);
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

bool hasFatBootSector(const fs::path& image, const PartitionSpan& part)
{
    platform::File file = platform::File::open(image.string(), platform::FileOpen {});
    std::uint8_t boot[512] = {};
    const long long n = file.readAt(part.start * 512, boot);
    return n == 512 && boot[510] == 0x55 && boot[511] == 0xAA
        && readLe16(std::span<const std::uint8_t>(boot), 11) == 512;
}

bool syncFile(const fs::path& path)
{
    // Open for writing: Windows flushes only a file opened for writing.
    platform::File file = platform::File::open(
        utf8Path(path), platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite });
    return file.valid() && file.sync() == 0;
}

// A copy that keeps the image's holes: only the data extents are written.
bool copySparse(const fs::path& from, const fs::path& to, std::string* error)
{
    int code = 0;
    platform::File in = platform::File::open(from.string(), platform::FileOpen {}, &code);
    if (!in.valid())
        return fail(error, "cannot read " + from.string() + ": " + std::strerror(code));
    platform::FileOpen create;
    create.access = platform::FileOpen::Access::Write;
    create.create = platform::FileOpen::Create::Truncate;
    platform::File out = platform::File::open(to.string(), create, &code);
    if (!out.valid())
        return fail(error, "cannot create " + to.string() + ": " + std::strerror(code));
    // The first failure's errno; EIO for a transfer that moved nothing.
    code = 0;
    auto check = [&code](long long result) {
        if (result < 0 && code == 0)
            code = static_cast<int>(-result);
        return result >= 0;
    };
    const auto size = in.size();
    if (!size)
        code = EIO;
    bool ok = size && check(out.resize(*size));
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t at = 0;
    while (ok && at < *size) {
        const auto extent = in.nextData(at);
        if (!extent)
            break; // nothing but a hole up to the end
        for (std::uint64_t pos = extent->first; ok && pos < extent->second;) {
            const auto want
                = static_cast<std::size_t>(std::min<std::uint64_t>(extent->second - pos, buffer.size()));
            const long long got = in.readAt(pos, std::span<std::uint8_t>(buffer.data(), want));
            ok = check(got) && got > 0;
            if (ok) {
                const std::span<const std::uint8_t> chunk(buffer.data(), static_cast<std::size_t>(got));
                const long long put = out.writeAt(pos, chunk);
                ok = check(put) && put == got;
            }
            if (!ok && code == 0)
                code = EIO;
            pos += static_cast<std::uint64_t>(got > 0 ? got : 0);
        }
        at = extent->second;
    }
    ok = ok && check(out.sync());
    ok = check(out.close()) && ok;
    if (!ok)
        return fail(error, "cannot copy " + from.string() + ": " + std::strerror(code ? code : EIO));
    return true;
}

// Only plain files and folders can be stored on the unit.
bool onlyFilesAndFolders(const fs::path& root, std::string* error)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        if (type != fs::file_type::regular && type != fs::file_type::directory)
            return fail(error,
                utf8Path(it->path().lexically_relative(root))
                    + " is neither a file nor a folder and cannot be stored on the unit");
    }
    if (ec)
        return fail(error, "cannot read " + root.string() + ": " + ec.message());
    return true;
}

// Moves every entry of `from` into `to` that `to` does not have yet (folders merged);
// what is left in `from` afterwards lost to a newer entry of the same name.
void mergeInto(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(from, ec))
        entries.push_back(e.path());
    for (const auto& e : entries) {
        const fs::path target = to / e.filename();
        if (!fs::exists(fs::symlink_status(target, ec))) {
            fs::rename(e, target, ec);
        } else if (fs::is_directory(fs::symlink_status(e, ec))
            && fs::is_directory(fs::symlink_status(target, ec))) {
            mergeInto(e, target);
        }
    }
}

UnitSpan spanOf(const PartitionSpan& part)
{
    return { part.start, part.count };
}

// The image's files into a fresh folder `into`, their hidden entries into the hidden list.
bool extractImage(const fs::path& image, const PartitionSpan& part, const fs::path& into,
    std::vector<std::string>* hidden, std::string* error)
{
    std::error_code ec;
    fs::remove_all(into, ec);
    fs::create_directories(into, ec);
    if (ec)
        return fail(error, "cannot create " + into.string() + ": " + ec.message());
    return copyUnitToFolder(image, spanOf(part), into, hidden, error);
}

void removeQuietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

fs::path hiddenList(const DrivePaths& paths)
{
    return paths.dir / "volume.hidden";
}

std::vector<std::string> readHiddenList(const DrivePaths& paths)
{
    std::vector<std::string> entries;
    const auto text = readWholeFile(hiddenList(paths));
    if (!text)
        return entries;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos)
            end = text->size();
        if (end > at)
            entries.push_back(text->substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

bool writeHiddenList(const DrivePaths& paths, const std::vector<std::string>& entries, std::string* error)
{
    if (entries.empty()) {
        std::error_code ec;
        fs::remove(hiddenList(paths), ec);
        return true;
    }
    std::string text;
    for (const auto& e : entries)
        text += e + "\n";
    return writeFileAtomic(hiddenList(paths), text, error);
}

// The listed hidden entries that are still in the volume folder.
std::vector<std::string> hiddenStillThere(const DrivePaths& paths)
{
    std::vector<std::string> kept;
    for (const auto& entry : readHiddenList(paths)) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(paths.volume() / pathOfUtf8(entry), ec)))
            kept.push_back(entry);
    }
    return kept;
}

} // namespace

bool markHiddenInVolume(const DrivePaths& paths, const std::string& relativePath, std::string* error)
{
    if (!userVolumeMounted(paths) || relativePath.empty() || relativePath.find('\n') != std::string::npos)
        return fail(error, "the user unit is not mounted");
    auto entries = readHiddenList(paths);
    for (const auto& e : entries)
        if (e == relativePath)
            return true;
    entries.push_back(relativePath);
    return writeHiddenList(paths, entries, error);
}

std::optional<PartitionSpan> firstPartition(const fs::path& image)
{
    std::uint8_t mbr[512] = {};
    long long n = 0;
    std::uint64_t size = 0;
    {
        platform::File file = platform::File::open(image.string(), platform::FileOpen {});
        if (!file.valid())
            return std::nullopt;
        n = file.readAt(0, mbr);
        const auto bytes = file.size();
        if (!bytes)
            return std::nullopt;
        size = *bytes;
    }
    if (n != 512 || mbr[510] != 0x55 || mbr[511] != 0xAA || mbr[446 + 4] == 0)
        return std::nullopt;
    // First partition entry: start and sector count, little-endian, at 454 and 458.
    PartitionSpan p { readLe32(std::span<const std::uint8_t>(mbr), 454),
        readLe32(std::span<const std::uint8_t>(mbr), 458) };
    if (p.start == 0 || p.count == 0 || p.start + p.count > size / 512)
        return std::nullopt;
    return p;
}

bool formatUnitImage(const fs::path& image, std::uint64_t sectors, std::string* error)
{
    // What the drive's own format writes: the partition table, and the FAT file system
    // on the partition from sector 32.
    format::FatImageSink sink(utf8Path(image));
    if (!sink.isOpen())
        return fail(error, "cannot open " + image.string());
    format::FatVolumeRequest request;
    request.sizeSectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, 0xFFFF'FFFF));
    request.label = "KESTREL";
    request.volumeSerial = format::fatVolumeSerialFromTime(static_cast<std::uint32_t>(std::time(nullptr)));
    const int written
        = sectors > 0xFFFF'FFFF ? format::kFatBadUnitSize : format::WriteFatVolume(sink, request, nullptr);
    if (written == format::kFatBadUnitSize)
        return fail(
            error, "a unit of " + std::to_string(sectors) + " sectors has no room for a FAT file system");
    if (written != format::kFatOk || !syncFile(image))
        return fail(error, "cannot write the file system of " + image.string());
    return true;
}

bool userVolumeMounted(const DrivePaths& paths)
{
    return readRegularFile(mountRecord(paths), 64) == std::optional<std::string>("mounted\n");
}

void recoverUserVolume(const DrivePaths& paths)
{
    std::error_code ec;
    // A mount stages the files first and records the mount only after moving them in.
    if (fs::exists(stagingIn(paths), ec))
        removeQuietly(stagingIn(paths));
    // An unmount moves the folder aside after the image holds it, and records the
    // unmount next: while the state still says mounted, the folder is the truth.
    if (fs::exists(stagingOut(paths), ec)) {
        if (userVolumeMounted(paths)) {
            fs::create_directories(paths.volume(), ec);
            mergeInto(stagingOut(paths), paths.volume());
        }
        removeQuietly(stagingOut(paths));
    }
    if (fs::exists(newImage(paths), ec))
        fs::remove(newImage(paths), ec);
    // Left by an earlier version, which read the image back into a folder.
    if (fs::exists(checkFolder(paths), ec))
        removeQuietly(checkFolder(paths));
    if (!fs::is_symlink(paths.volume(), ec))
        fs::create_directories(paths.volume(), ec);
}

bool mountUserVolume(const DrivePaths& paths, std::string* error)
{
    if (volumeIsLink(paths, error))
        return false;
    if (userVolumeMounted(paths))
        return true;
    const fs::path image = paths.image(0);
    const auto part = firstPartition(image);
    if (!part || !hasFatBootSector(image, *part))
        return fail(error, "the user unit holds no FAT file system");
    std::vector<std::string> hidden;
    if (!extractImage(image, *part, stagingIn(paths), &hidden, error)
        || !writeHiddenList(paths, hidden, error))
        return false;
    std::error_code ec;
    fs::create_directories(paths.volume(), ec);
    // Files put into the empty folder meanwhile are kept: they count as newer.
    mergeInto(stagingIn(paths), paths.volume());
    const bool recorded = recordMount(paths, true, error);
    removeQuietly(stagingIn(paths));
    return recorded;
}

bool unmountUserVolume(const DrivePaths& paths, std::string* error, int* errorNumber)
{
    auto failWith = [&](int number, const std::string& why) {
        if (errorNumber)
            *errorNumber = number;
        return why.empty() ? false : fail(error, why);
    };
    if (!userVolumeMounted(paths))
        return true;
    if (volumeIsLink(paths, error))
        return failWith(ELOOP, {});
    const fs::path image = paths.image(0);
    const auto part = firstPartition(image);
    if (!part || !hasFatBootSector(image, *part))
        return failWith(EBUSY, "the user unit no longer holds a FAT file system");
    if (!onlyFilesAndFolders(paths.volume(), error))
        return failWith(EBUSY, {});
    // A full disk is found before the image is touched, and told as what it is.
    const std::uint64_t needed = writeBackBytes(paths);
    std::error_code spaceError;
    const fs::space_info disk = fs::space(paths.dir, spaceError);
    if (!spaceError && disk.available < needed)
        return failWith(ENOSPC,
            "the disk of " + paths.dir.string() + " is full: writing the unit back takes "
                + std::to_string(needed) + " bytes, " + std::to_string(disk.available) + " are free");
    if (errorNumber)
        *errorNumber = EBUSY;
    // The new content goes into a copy of the image, which is checked by reading it
    // back and then renamed over the old one.
    const std::vector<std::string> hidden = hiddenStillThere(paths);
    const bool stored = copySparse(image, newImage(paths), error)
        && storeFolderOnUnit(newImage(paths), spanOf(*part), paths.volume(), hidden, error);
    if (stored) {
        if (auto difference = unitDifference(newImage(paths), spanOf(*part), paths.volume(), hidden)) {
            removeQuietly(newImage(paths));
            return fail(error, "the user unit cannot hold " + *difference);
        }
    }
    std::error_code ec;
    if (!stored || !syncFile(newImage(paths))) {
        fs::remove(newImage(paths), ec);
        return stored ? fail(error, "cannot write " + newImage(paths).string()) : false;
    }
    fs::rename(newImage(paths), image, ec);
    if (ec)
        return fail(error, "cannot replace " + image.string() + ": " + ec.message());
    (void)platform::syncFolder(paths.dir.string());
    fs::rename(paths.volume(), stagingOut(paths), ec);
    fs::create_directories(paths.volume(), ec);
    if (!recordMount(paths, false, error)) {
        recoverUserVolume(paths);
        return false;
    }
    removeQuietly(stagingOut(paths));
    fs::remove(notSavedNote(paths), ec);
    return true;
}

void discardUserVolume(const DrivePaths& paths)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(paths.volume(), ec))
        entries.push_back(e.path());
    for (const auto& e : entries)
        fs::remove_all(e, ec);
    fs::remove(notSavedNote(paths), ec);
    recordMount(paths, false, nullptr);
}

bool userUnitVisible(const DriveState& state)
{
    return !state.busFolder.empty() && !attachedAsUsbDevice(state) && state.unitHasMedium(0);
}

void followUserUnit(const DrivePaths& paths, const DriveState& state, bool wasVisible)
{
    const bool visible = userUnitVisible(state);
    std::string error;
    if (visible && !wasVisible) {
        mountUserVolume(paths, &error); // no file system: nothing to mount
    } else if (!visible && userVolumeMounted(paths) && !unmountUserVolume(paths, &error)) {
        std::ofstream(notSavedNote(paths), std::ios::binary)
            << "The files in " << paths.volume().string()
            << " could not be written to the user unit when it closed:\n"
            << error << "\nThey stay in the folder and are written at the next close.\n";
    }
}

} // namespace kxra::vdrive
