#include "vdrive/user_volume.h"

#include "platform/file.h"
#include "vdrive/bytes.h"
#include "vdrive/regular_file.h"
#include "vdrive/tool_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

namespace kxra::vdrive {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kPartitionStart = 32; // sectors before the file system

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

// mtools' name for the file system inside an image: IMAGE@@BYTEOFFSET.
std::string mtoolsImage(const fs::path& image, const PartitionSpan& part)
{
    return image.string() + "@@" + std::to_string(part.start * 512);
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
    platform::File file = platform::File::open(path.string(), platform::FileOpen {});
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
                fs::relative(it->path(), root).string()
                    + " is neither a file nor a folder and cannot be stored on the unit");
    }
    if (ec)
        return fail(error, "cannot read " + root.string() + ": " + ec.message());
    return true;
}

bool sameContent(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
}

// The same names (exactly), kinds and bytes in both trees; the first difference otherwise.
std::optional<std::string> firstDifference(const fs::path& a, const fs::path& b)
{
    auto listing = [](const fs::path& root) {
        std::map<std::string, bool> entries; // relative path -> is a folder
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            entries[fs::relative(it->path(), root).string()] = it->is_directory(ec);
        return entries;
    };
    const auto left = listing(a), right = listing(b);
    for (const auto& [name, folder] : left) {
        auto other = right.find(name);
        if (other == right.end())
            return name + " (not stored under this name)";
        if (other->second != folder || (!folder && !sameContent(a / name, b / name)))
            return name + " (stored differently)";
    }
    for (const auto& entry : right)
        if (!left.count(entry.first))
            return entry.first + " (left over on the unit)";
    return std::nullopt;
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

bool extractImage(const fs::path& image, const PartitionSpan& part, const fs::path& into, std::string* error)
{
    std::error_code ec;
    fs::remove_all(into, ec);
    fs::create_directories(into, ec);
    if (ec)
        return fail(error, "cannot create " + into.string() + ": " + ec.message());
    const ToolResult r = runTool(
        { "mcopy", "-s", "-p", "-m", "-n", "-i", mtoolsImage(image, part), "::", into.string() + "/" });
    if (!r.ok())
        return fail(error, "mcopy cannot read the user unit: " + r.output);
    return true;
}

// Replaces the file system's content in `image` by the folder's.
bool storeFolder(const fs::path& image, const PartitionSpan& part, const fs::path& folder, std::string* error)
{
    const std::string target = mtoolsImage(image, part);
    const ToolResult listing = runTool({ "mdir", "-b", "-a", "-i", target, "::/" });
    if (!listing.ok())
        return fail(error, "mdir cannot read the user unit: " + listing.output);
    std::vector<std::string> files { "mdel", "-i", target }, folders { "mdeltree", "-i", target };
    std::size_t at = 0;
    while (at < listing.output.size()) {
        std::size_t end = listing.output.find('\n', at);
        if (end == std::string::npos)
            end = listing.output.size();
        std::string line = listing.output.substr(at, end - at);
        at = end + 1;
        if (line.rfind("::/", 0) != 0 || line.size() <= 3)
            continue;
        if (line.back() == '/') {
            line.pop_back();
            folders.push_back(line);
        } else {
            files.push_back(line);
        }
    }
    for (const auto* remove : { &files, &folders }) {
        if (remove->size() > 3) {
            const ToolResult r = runTool(*remove);
            if (!r.ok())
                return fail(error, (*remove)[0] + " cannot empty the user unit: " + r.output);
        }
    }
    std::vector<std::string> copy { "mcopy", "-s", "-p", "-m", "-Q", "-i", target };
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        copy.push_back(e.path().string());
    if (copy.size() > 7) {
        copy.push_back("::/");
        const ToolResult r = runTool(copy);
        if (!r.ok())
            return fail(error, "mcopy cannot store the files on the user unit: " + r.output);
    }
    return true;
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

// The entries of the image that carry the hidden bit ("      H      ::/Trend Micro").
bool recordHiddenEntries(
    const fs::path& image, const PartitionSpan& part, const DrivePaths& paths, std::string* error)
{
    // mattrib fails on a file system without entries: then nothing is hidden.
    const ToolResult r = runTool({ "mattrib", "-/", "-i", mtoolsImage(image, part), "::/" });
    std::vector<std::string> hidden;
    std::size_t at = 0;
    while (at < r.output.size()) {
        std::size_t end = r.output.find('\n', at);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = r.output.substr(at, end - at);
        at = end + 1;
        const std::size_t name = line.find("::/");
        if (name == std::string::npos || line.size() <= name + 3)
            continue;
        if (line.substr(0, name).find('H') != std::string::npos)
            hidden.push_back(line.substr(name + 3));
    }
    return writeHiddenList(paths, hidden, error);
}

// Sets the hidden bit in the image on the listed entries that are still there.
bool applyHiddenEntries(
    const fs::path& image, const PartitionSpan& part, const DrivePaths& paths, std::string* error)
{
    for (const auto& entry : readHiddenList(paths)) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(paths.volume() / entry, ec)))
            continue;
        const ToolResult r = runTool({ "mattrib", "-i", mtoolsImage(image, part), "+h", "::/" + entry });
        if (!r.ok())
            return fail(error, "mattrib cannot hide " + entry + " on the user unit: " + r.output);
    }
    return true;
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
    if (sectors <= kPartitionStart)
        return fail(error, "a unit of " + std::to_string(sectors) + " sectors has no room for a file system");
    const std::uint64_t count = sectors - kPartitionStart;
    const ToolResult made = runTool({ "mkfs.fat", "--offset", std::to_string(kPartitionStart), "-h",
        std::to_string(kPartitionStart), "-n", "KESTREL", image.string(), std::to_string(count / 2) });
    if (!made.ok())
        return fail(error, "mkfs.fat cannot make the user unit's file system: " + made.output);
    int code = 0;
    platform::File unit = platform::File::open(
        image.string(), platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite }, &code);
    if (!unit.valid())
        return fail(error, "cannot open " + image.string() + ": " + std::strerror(code));
    std::array<std::uint8_t, 512> boot {}, mbr {};
    bool ok = unit.readAt(kPartitionStart * 512, boot) == 512;
    // The partition type follows the FAT mkfs.fat chose: FAT32 names itself at 82.
    const bool fat32 = std::memcmp(boot.data() + 82, "FAT32", 5) == 0;
    const bool fat12 = std::memcmp(boot.data() + 54, "FAT12", 5) == 0;
    mbr[446] = 0x00; // not active
    mbr[446 + 4] = fat32 ? 0x0C : fat12 ? 0x01 : count < 65536 ? 0x04 : 0x06;
    writeLe32(mbr, 454, static_cast<std::uint32_t>(kPartitionStart));
    writeLe32(mbr, 458, static_cast<std::uint32_t>((count / 2) * 2));
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    ok = ok && unit.writeAt(0, mbr) == 512 && unit.sync() == 0;
    if (!ok)
        return fail(error, "cannot write the partition table of " + image.string());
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
    if (!extractImage(image, *part, stagingIn(paths), error)
        || !recordHiddenEntries(image, *part, paths, error))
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
    const bool stored = copySparse(image, newImage(paths), error)
        && storeFolder(newImage(paths), *part, paths.volume(), error)
        && applyHiddenEntries(newImage(paths), *part, paths, error)
        && extractImage(newImage(paths), *part, checkFolder(paths), error);
    if (stored) {
        if (auto difference = firstDifference(paths.volume(), checkFolder(paths))) {
            removeQuietly(checkFolder(paths));
            removeQuietly(newImage(paths));
            return fail(error, "the user unit cannot hold " + *difference);
        }
    }
    removeQuietly(checkFolder(paths));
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
        std::ofstream(notSavedNote(paths))
            << "The files in " << paths.volume().string()
            << " could not be written to the user unit when it closed:\n"
            << error << "\nThey stay in the folder and are written at the next close.\n";
    }
}

} // namespace kxra::vdrive
