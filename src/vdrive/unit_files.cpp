#include "vdrive/unit_files.h"

#include "format/fat/fat_image_sink.h"
#include "format/fat/fat_volume.h"
#include "platform/calendar.h"
#include "platform/file.h"
#include "vdrive/utf8_path.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

namespace kxra::vdrive {

namespace fs = std::filesystem;
using format::FatDateTime;
using format::FatNewEntry;
using format::FatNode;
using format::FatVolume;

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

std::string joined(const std::string& parent, const std::string& name)
{
    return parent.empty() ? name : parent + "/" + name;
}

std::string reason(int code)
{
    return code == platform::kFileNotRegular ? "not a regular file" : std::strerror(code < 0 ? -code : code);
}

// FAT keeps local time.
FatDateTime fatTimeOf(fs::file_time_type time)
{
    using namespace std::chrono;
    const auto system = time_point_cast<system_clock::duration>(file_clock::to_sys(time));
    const auto local = platform::localCalendarTime(system_clock::to_time_t(system));
    if (!local)
        return {};
    return { local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
        local->tm_sec };
}

std::optional<fs::file_time_type> fileTimeOf(const FatDateTime& t)
{
    std::tm local {};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == -1)
        return std::nullopt;
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
}

void setTime(const fs::path& path, const FatDateTime& t)
{
    // Best effort: a time that cannot be set (a folder on some systems) loses no data.
    std::error_code ec;
    if (const auto time = fileTimeOf(t))
        fs::last_write_time(path, *time, ec);
}

class HostFileReader : public format::FatContentReader {
public:
    explicit HostFileReader(platform::File file)
        : m_file(std::move(file))
    {
    }
    long long read(std::span<uint8_t> buffer) override { return m_file.read(buffer); }

private:
    platform::File m_file;
};

std::unique_ptr<format::FatContentReader> openHostFile(const FatNewEntry& entry, std::string* error)
{
    // Neither a link nor anything but a regular file: what was checked when the tree was
    // listed may have been swapped since.
    int code = 0;
    platform::File file = platform::File::open(entry.source,
        platform::FileOpen {
            .access = platform::FileOpen::Access::Read, .noLink = true, .regularOnly = true },
        &code);
    if (!file.valid()) {
        fail(error, "cannot read " + entry.source + ": " + reason(code));
        return nullptr;
    }
    return std::make_unique<HostFileReader>(std::move(file));
}

bool listFolder(const fs::path& folder, const std::string& relative, const std::set<std::string>& hidden,
    int depth, std::vector<FatNewEntry>& out, std::string* error)
{
    if (depth > 256)
        return fail(error, relative + ": folders nest too deep for the unit");
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        FatNewEntry e;
        e.name = utf8Path(it->path().filename());
        const std::string where = joined(relative, e.name);
        const fs::file_type type = it->symlink_status(ec).type();
        if (type == fs::file_type::directory) {
            e.folder = true;
            if (!listFolder(it->path(), where, hidden, depth + 1, e.children, error))
                return false;
        } else if (type == fs::file_type::regular) {
            e.size = it->file_size(ec);
        } else {
            return fail(error, where + " is neither a file nor a folder and cannot be stored on the unit");
        }
        e.modified = fatTimeOf(it->last_write_time(ec));
        e.hidden = hidden.count(where) != 0;
        e.source = utf8Path(it->path());
        if (ec)
            return fail(error, "cannot read " + utf8Path(it->path()) + ": " + ec.message());
        out.push_back(std::move(e));
    }
    if (ec)
        return fail(error, "cannot read " + utf8Path(folder) + ": " + ec.message());
    std::sort(
        out.begin(), out.end(), [](const FatNewEntry& a, const FatNewEntry& b) { return a.name < b.name; });
    return true;
}

bool extract(FatVolume& volume, const std::vector<FatNode>& nodes, const fs::path& into,
    const std::string& relative, std::vector<std::string>* hidden, std::string* error)
{
    for (const FatNode& node : nodes) {
        const std::string where = joined(relative, node.name);
        const fs::path target = into / pathOfUtf8(node.name);
        if (node.hidden && hidden)
            hidden->push_back(where);
        if (node.folder) {
            std::error_code ec;
            if (!fs::create_directory(target, ec))
                return fail(error,
                    "cannot make the folder " + where + ": " + (ec ? ec.message() : "it is there twice"));
            if (!extract(volume, node.children, target, where, hidden, error))
                return false;
            setTime(target, node.modified);
            continue;
        }
        int code = 0;
        platform::File file = platform::File::open(utf8Path(target),
            platform::FileOpen { .access = platform::FileOpen::Access::Write,
                .create = platform::FileOpen::Create::New,
                .noLink = true,
                .regularOnly = true },
            &code);
        if (!file.valid())
            return fail(error, "cannot make the file " + where + ": " + reason(code));
        int written = 0;
        const bool read = volume.readFile(
            node,
            [&](std::span<const uint8_t> piece) {
                written = file.write(piece);
                return written == 0;
            },
            error);
        if (!read)
            return written != 0 ? fail(error, "cannot write " + where + ": " + reason(written)) : false;
        if (const int closed = file.close(); closed != 0)
            return fail(error, "cannot write " + where + ": " + reason(closed));
        setTime(target, node.modified);
    }
    return true;
}

bool sameBytes(FatVolume& volume, const FatNode& node, const fs::path& host)
{
    platform::File file = platform::File::open(utf8Path(host),
        platform::FileOpen {
            .access = platform::FileOpen::Access::Read, .noLink = true, .regularOnly = true });
    const auto size = file.size();
    if (!file.valid() || !size || *size != node.size)
        return false;
    std::vector<uint8_t> mine;
    const bool same = volume.readFile(
        node,
        [&](std::span<const uint8_t> piece) {
            mine.resize(piece.size());
            return file.read(mine) == static_cast<long long>(piece.size())
                && std::equal(piece.begin(), piece.end(), mine.begin());
        },
        nullptr);
    return same;
}

std::optional<std::string> compare(FatVolume& volume, const std::vector<FatNode>& nodes,
    const fs::path& folder, const std::string& relative, const std::set<std::string>& hidden)
{
    std::map<std::string, fs::file_type> host;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        host[utf8Path(it->path().filename())] = it->symlink_status(ec).type();
    std::map<std::string, const FatNode*> unit;
    for (const FatNode& n : nodes)
        unit[n.name] = &n;
    for (const auto& [name, type] : host) {
        (void)type;
        if (!unit.count(name))
            return joined(relative, name) + " (not stored under this name)";
    }
    for (const auto& [name, node] : unit) {
        const std::string where = joined(relative, name);
        const auto found = host.find(name);
        if (found == host.end())
            return where + " (left over on the unit)";
        const fs::path path = folder / pathOfUtf8(name);
        const bool folderOnHost = found->second == fs::file_type::directory;
        if (folderOnHost != node->folder || node->hidden != (hidden.count(where) != 0)
            || (!node->folder && !sameBytes(volume, *node, path)))
            return where + " (stored differently)";
        if (node->folder) {
            if (auto difference = compare(volume, node->children, path, where, hidden))
                return difference;
        }
    }
    return std::nullopt;
}

struct OpenUnit {
    std::unique_ptr<format::FatImageSink> sink;
    std::unique_ptr<FatVolume> volume;
};

OpenUnit openUnit(const fs::path& image, const UnitSpan& unit, std::string* error)
{
    OpenUnit u;
    u.sink = std::make_unique<format::FatImageSink>(utf8Path(image));
    if (!u.sink->isOpen()) {
        fail(error, "cannot open " + utf8Path(image));
        return u;
    }
    std::string why;
    if (unit.start > 0xFFFF'FFFFull
        || !(u.volume = FatVolume::open(*u.sink, static_cast<uint32_t>(unit.start), unit.count, &why)))
        fail(error, "the user unit holds no FAT file system we can read: " + why);
    return u;
}

} // namespace

bool copyUnitToFolder(const fs::path& image, const UnitSpan& unit, const fs::path& into,
    std::vector<std::string>* hidden, std::string* error)
{
    try {
        OpenUnit u = openUnit(image, unit, error);
        if (!u.volume)
            return false;
        std::vector<FatNode> nodes;
        std::string why;
        if (!u.volume->readTree(nodes, &why))
            return fail(error, "the user unit's file system cannot be read: " + why);
        return extract(*u.volume, nodes, into, "", hidden, error);
    } catch (const std::exception& e) { // a name the host cannot convert
        return fail(error, std::string("the user unit's files cannot be copied out: ") + e.what());
    }
}

bool storeFolderOnUnit(const fs::path& image, const UnitSpan& unit, const fs::path& folder,
    const std::vector<std::string>& hidden, std::string* error)
{
    try {
        std::vector<FatNewEntry> tree;
        if (!listFolder(folder, "", std::set<std::string>(hidden.begin(), hidden.end()), 0, tree, error))
            return false;
        OpenUnit u = openUnit(image, unit, error);
        if (!u.volume)
            return false;
        std::string why;
        if (!u.volume->replaceContent(tree, openHostFile, &why))
            return fail(error, "the user unit cannot hold its files: " + why);
        return true;
    } catch (const std::exception& e) {
        return fail(error, std::string("the files cannot be stored on the user unit: ") + e.what());
    }
}

std::optional<std::string> unitDifference(const fs::path& image, const UnitSpan& unit, const fs::path& folder,
    const std::vector<std::string>& hidden)
{
    try {
        std::string error;
        OpenUnit u = openUnit(image, unit, &error);
        if (!u.volume)
            return "everything (" + error + ")";
        std::vector<FatNode> nodes;
        if (!u.volume->readTree(nodes, &error))
            return "everything (the file system written cannot be read back: " + error + ")";
        return compare(*u.volume, nodes, folder, "", std::set<std::string>(hidden.begin(), hidden.end()));
    } catch (const std::exception& e) {
        return std::string("everything (") + e.what() + ")";
    }
}

} // namespace kxra::vdrive
