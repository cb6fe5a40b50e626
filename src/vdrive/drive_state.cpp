#include "vdrive/drive_state.h"

#include "vdrive/bytes.h"
#include "vdrive/regular_file.h"

#include <cryptopp/crc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace kxra::vdrive {

namespace {

int g_crashPoint = 0;

void crashAt(int point)
{
    if (g_crashPoint == point)
        std::_Exit(77);
}

std::uint32_t crc32Of(const std::string& text)
{
    CryptoPP::CRC32 crc;
    crc.Update(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    CryptoPP::byte digest[4];
    crc.Final(digest);
    return readLe32(std::span<const std::uint8_t>(digest, 4), 0);
}

template <std::size_t N> std::string hexOf(const std::array<std::uint8_t, N>& a)
{
    return toHex(std::span<const std::uint8_t>(a.data(), N));
}

template <std::size_t N> bool hexInto(const std::string& text, std::array<std::uint8_t, N>& out)
{
    auto bytes = fromHex(text);
    if (!bytes || bytes->size() != N)
        return false;
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
}

const char* kHeader = "kxra-vdrive-state 1\n";

} // namespace

void setCrashPointForTests(int point)
{
    g_crashPoint = point;
}

std::string serializeState(const DriveState& s)
{
    std::ostringstream o;
    o << kHeader;
    o << "serial=" << s.serial << "\n";
    o << "model=" << s.model << "\n";
    o << "vendorId=" << s.vendorId << "\n";
    o << "storagePid=" << s.storagePid << "\n";
    o << "hidPid=" << s.hidPid << "\n";
    o << "hidMode=" << (s.hidMode ? 1 : 0) << "\n";
    o << "controllerCode=" << s.controllerCode << "\n";
    o << "idForm=" << s.idForm << "\n";
    o << "accessCode=" << hexOf(s.accessCode) << "\n";
    for (int a = 0; a < 2; ++a) {
        const AreaState& area = s.areas[a];
        o << "area" << a << ".password=" << hexOf(area.password) << "\n";
        o << "area" << a << ".protectWord=" << area.protectWord << "\n";
        o << "area" << a << ".open=" << (area.open ? 1 : 0) << "\n";
        o << "area" << a << ".attributes=" << area.attributes << "\n";
        o << "area" << a << ".sectors=" << area.sectors << "\n";
    }
    for (int p = 0; p < 16; ++p) {
        const PageState& page = s.pages[p];
        o << "page" << p << ".data=" << hexOf(page.data) << "\n";
        o << "page" << p << ".code=" << hexOf(page.code) << "\n";
        o << "page" << p << ".ready=" << (page.ready ? 1 : 0) << "\n";
        o << "page" << p << ".initPending=" << (page.initPending ? 1 : 0) << "\n";
    }
    o << "rsaN=" << s.rsaN << "\n";
    o << "rsaE=" << s.rsaE << "\n";
    o << "rsaD=" << s.rsaD << "\n";
    o << "switchProgress=" << s.switchProgress << "\n";
    o << "busFolder=" << s.busFolder << "\n";
    const SessionState& ss = s.session;
    o << "session.step=" << ss.step << "\n";
    o << "session.hostN=" << hexOf(ss.hostN) << "\n";
    o << "session.hostE=" << hexOf(ss.hostE) << "\n";
    o << "session.proof=" << hexOf(ss.proof) << "\n";
    o << "session.challenge=" << hexOf(ss.challenge) << "\n";
    o << "session.keyShare=" << hexOf(ss.keyShare) << "\n";
    o << "session.key=" << hexOf(ss.key) << "\n";
    o << "session.purposeType=" << ss.purposeType << "\n";
    o << "session.purposeValue=" << ss.purposeValue << "\n";
    o << "session.pendingCodePage=" << ss.pendingCodePage << "\n";
    o << "session.pendingCode=" << hexOf(ss.pendingCode) << "\n";
    std::string body = o.str();
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", crc32Of(body));
    return body + "check=" + crc + "\n";
}

std::optional<DriveState> parseState(const std::string& text, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<DriveState> {
        if (error)
            *error = "corrupt state file: " + why;
        return std::nullopt;
    };
    if (text.rfind(kHeader, 0) != 0)
        return fail("unknown header");
    std::size_t checkAt = text.rfind("check=");
    if (checkAt == std::string::npos || (checkAt > 0 && text[checkAt - 1] != '\n'))
        return fail("no check line");
    std::string body = text.substr(0, checkAt);
    std::string checkLine = text.substr(checkAt + 6);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", crc32Of(body));
    if (checkLine != std::string(expected) + "\n")
        return fail("checksum mismatch");

    std::map<std::string, std::string> kv;
    std::istringstream in(body.substr(std::strlen(kHeader)));
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            return fail("malformed line");
        kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    bool ok = true;
    auto str = [&](const std::string& key) -> std::string {
        auto it = kv.find(key);
        if (it == kv.end()) {
            ok = false;
            return {};
        }
        return it->second;
    };
    auto num = [&](const std::string& key) -> long long {
        std::string v = str(key);
        try {
            std::size_t used = 0;
            long long n = std::stoll(v, &used);
            if (used != v.size())
                ok = false;
            return n;
        } catch (...) {
            ok = false;
            return 0;
        }
    };
    auto hex = [&](const std::string& key, auto& arr) {
        if (!hexInto(str(key), arr))
            ok = false;
    };
    DriveState s;
    s.serial = str("serial");
    s.model = str("model");
    s.vendorId = static_cast<std::uint16_t>(num("vendorId"));
    s.storagePid = static_cast<std::uint16_t>(num("storagePid"));
    s.hidPid = static_cast<std::uint16_t>(num("hidPid"));
    s.hidMode = num("hidMode") != 0;
    s.controllerCode = static_cast<std::uint16_t>(num("controllerCode"));
    s.idForm = static_cast<int>(num("idForm"));
    hex("accessCode", s.accessCode);
    for (int a = 0; a < 2; ++a) {
        std::string p = "area" + std::to_string(a) + ".";
        hex(p + "password", s.areas[a].password);
        s.areas[a].protectWord = static_cast<std::uint32_t>(num(p + "protectWord"));
        s.areas[a].open = num(p + "open") != 0;
        s.areas[a].attributes = static_cast<std::uint16_t>(num(p + "attributes"));
        s.areas[a].sectors = static_cast<std::uint64_t>(num(p + "sectors"));
    }
    for (int pg = 0; pg < 16; ++pg) {
        std::string p = "page" + std::to_string(pg) + ".";
        hex(p + "data", s.pages[pg].data);
        hex(p + "code", s.pages[pg].code);
        s.pages[pg].ready = num(p + "ready") != 0;
        s.pages[pg].initPending = num(p + "initPending") != 0;
    }
    s.rsaN = str("rsaN");
    s.rsaE = str("rsaE");
    s.rsaD = str("rsaD");
    s.switchProgress = static_cast<int>(num("switchProgress"));
    s.busFolder = str("busFolder");
    SessionState& ss = s.session;
    ss.step = static_cast<int>(num("session.step"));
    hex("session.hostN", ss.hostN);
    hex("session.hostE", ss.hostE);
    hex("session.proof", ss.proof);
    hex("session.challenge", ss.challenge);
    hex("session.keyShare", ss.keyShare);
    hex("session.key", ss.key);
    ss.purposeType = static_cast<int>(num("session.purposeType"));
    ss.purposeValue = static_cast<int>(num("session.purposeValue"));
    ss.pendingCodePage = static_cast<int>(num("session.pendingCodePage"));
    hex("session.pendingCode", ss.pendingCode);
    if (!ok)
        return fail("missing or malformed field");
    if (s.serial.empty() || s.rsaN.empty() || s.idForm < 1 || s.idForm > 2)
        return fail("inconsistent fields");
    return s;
}

bool writeFileAtomic(const std::filesystem::path& path, const std::string& content, std::string* error)
{
    auto fail = [&](const char* what, int code) {
        if (error)
            *error = std::string(what) + " " + path.string() + ": " + std::strerror(code);
        return false;
    };
    std::filesystem::path tmp = path;
    tmp += ".new";
    platform::FileOpen how;
    how.access = platform::FileOpen::Access::Write;
    how.create = platform::FileOpen::Create::Truncate;
    int code = 0;
    platform::File file = platform::File::open(tmp.string(), how, &code);
    if (!file.valid())
        return fail("cannot create", code);
    if (const int written = file.write(content); written != 0)
        return fail("cannot write", -written);
    crashAt(1);
    if (const int synced = file.sync(); synced != 0)
        return fail("cannot sync", -synced);
    (void)file.close();
    crashAt(2);
    std::error_code renamed;
    std::filesystem::rename(tmp, path, renamed);
    if (renamed)
        return fail("cannot rename", renamed.value());
    crashAt(3);
    (void)platform::syncFolder(path.parent_path().string());
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    return readRegularFile(path, 1 << 20);
}

std::optional<DriveState> loadState(const DrivePaths& paths, std::string* error)
{
    auto text = readWholeFile(paths.state());
    if (!text) {
        if (error)
            *error = "no drive at " + paths.dir.string() + " (cannot read its state file)";
        return std::nullopt;
    }
    std::string why;
    auto state = parseState(*text, &why);
    if (!state && error)
        *error = paths.state().string() + ": " + why;
    return state;
}

bool saveState(const DrivePaths& paths, const DriveState& state, std::string* error)
{
    return writeFileAtomic(paths.state(), serializeState(state), error);
}

DriveLock::DriveLock(const DrivePaths& paths)
{
    platform::FileOpen how;
    how.access = platform::FileOpen::Access::ReadWrite;
    how.create = platform::FileOpen::Create::IfMissing;
    m_file = platform::File::open(paths.lock().string(), how);
    if (m_file.valid() && m_file.lock(platform::FileLockKind::Exclusive) != 0)
        m_file = platform::File();
}

DriveLock::~DriveLock()
{
    m_file.unlock();
}

} // namespace kxra::vdrive
