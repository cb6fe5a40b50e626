#include "vdrive/provisioning.h"

#include "vdrive/bytes.h"
#include "vdrive/controller.h"
#include "vdrive/drive_crypto.h"
#include "vdrive/user_volume.h"
#include "vdrive/utf8_path.h"

#include "app/models.h"
#include "platform/calendar.h"
#include "platform/file.h"
#include "platform/secure_memory.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

namespace kxra::vdrive {

namespace {

void putText(std::array<std::uint8_t, 512>& page, std::size_t at, std::size_t width, const std::string& text)
{
    std::size_t n = std::min(text.size(), width - 1); // always zero-terminated
    std::memcpy(page.data() + at, text.data(), n);
}

void putBig(std::array<std::uint8_t, 512>& page, std::size_t at, const Big& v)
{
    std::copy(v.begin(), v.end(), page.begin() + static_cast<long>(at));
}

bool createImage(const std::filesystem::path& path, std::uint64_t sectors, std::string* error)
{
    int code = 0;
    platform::File image = platform::File::open(path.string(),
        platform::FileOpen {
            .access = platform::FileOpen::Access::ReadWrite, .create = platform::FileOpen::Create::New },
        &code);
    if (image.valid())
        code = -image.resize(sectors * 512);
    if (code != 0) {
        if (error)
            *error = "cannot create " + path.string() + ": " + std::strerror(code);
        return false;
    }
    return true;
}

std::string randomSerial()
{
    std::array<std::uint8_t, 7> r {};
    randomBytes(r);
    std::string s = "KX" + toHex(r);
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::optional<ModelInfo> findModel(const std::string& name)
{
    for (const auto& m : app::ModelTable)
        if (name == m.name || name == m.listedName())
            return ModelInfo { std::string(m.name), m.storagePid, m.hidPid };
    return std::nullopt;
}

std::array<std::uint8_t, 64> passwordBlock(const std::string& password, bool caseInsensitive)
{
    std::array<std::uint8_t, 64> b {};
    for (std::size_t i = 0; i < password.size() && i < 16; ++i) {
        char c = password[i];
        if (caseInsensitive && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        b[i] = static_cast<std::uint8_t>(c);
    }
    return b;
}

std::optional<std::uint32_t> parseDate(const std::string& text)
{
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1970 || y > 2105 || m < 1
        || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    const std::time_t t = platform::secondsOfUtcCalendarTime(tm);
    if (t < 0 || tm.tm_mday != d)
        return std::nullopt;
    return static_cast<std::uint32_t>(t);
}

std::optional<ModelInfo> antivirusModelOf(unsigned long productId)
{
    for (const auto& m : app::ModelTable)
        if (m.antivirus && (m.storagePid == productId || m.hidPid == productId))
            return ModelInfo { std::string(m.name), m.storagePid, m.hidPid };
    return std::nullopt;
}

namespace {

// The antivirus files the administrator put on the management unit.
bool copyAntivirusFiles(const DrivePaths& paths, const CreateOptions& o, std::string* error)
{
    const std::pair<const std::string*, const char*> files[]
        = { { &o.antivirusProgram, "TmSync.exe" }, { &o.antivirusSettings, "USBProtect.ini" } };
    for (const auto& [source, name] : files) {
        if (source->empty())
            continue;
        const auto folder = paths.manage() / "AntiVirus";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!ec)
            std::filesystem::copy_file(pathOfUtf8(*source), folder / name, ec);
        if (ec) {
            if (error)
                *error = "cannot copy " + *source + " to the management unit: " + ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

bool createDrive(const std::filesystem::path& dir, const CreateOptions& o, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    auto model = findModel(o.model);
    if (!model)
        return fail("unknown model \"" + o.model + "\"");
    std::string serial = o.serial.empty() ? randomSerial() : o.serial;
    if (serial.size() > 16)
        return fail("a serial has at most 16 characters");
    for (char c : serial)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return fail("a serial consists of letters and digits");
    serial.resize(16, '0');
    if (o.initialPassword && (o.initialPassword->empty() || o.initialPassword->size() > 16))
        return fail("an initial password has 1 to 16 characters");
    if (o.hint && o.hint->size() > 63)
        return fail("a hint has at most 63 bytes");
    if (o.hint && o.initialPassword && !o.hint->empty()
        && passwordBlock(*o.hint, o.caseInsensitive) == passwordBlock(*o.initialPassword, o.caseInsensitive)
        && o.hint->size() <= 16)
        return fail("the hint must differ from the initial password (it is stored in the clear)");
    if (o.accessCode.empty() || o.accessCode.size() > 6)
        return fail("an access code has 1 to 6 characters");
    if (o.userSectors == 0 || o.userSectors > 0xFFFFFFFFull || o.manageSectors == 0
        || o.manageSectors > 0xFFFFFFFFull)
        return fail("unit sizes are 1 to 4294967295 sectors");
    if (o.permittedFiles.size() > 4)
        return fail("at most four permitted files");
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_empty(dir, ec))
        return fail(dir.string() + " exists and is not empty");
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return fail("cannot create " + dir.string() + ": " + ec.message());
    DrivePaths paths { dir };
    std::filesystem::create_directories(paths.volume(), ec);
    std::filesystem::create_directories(paths.manage(), ec);

    const std::uint32_t now = o.now ? o.now : static_cast<std::uint32_t>(std::time(nullptr));
    DriveState s;
    s.serial = serial;
    s.model = model->name;
    s.vendorId = o.vendorId;
    s.storagePid = model->storagePid;
    s.hidPid = model->hidPid;
    s.idForm = o.idForm;
    s.accessCode.fill(0);
    std::memcpy(s.accessCode.data(), o.accessCode.data(), o.accessCode.size());
    RsaTriple driveKey = generateRsa512();
    s.rsaN = driveKey.n;
    s.rsaE = driveKey.e;
    s.rsaD = driveKey.d;
    for (auto& p : s.pages) {
        p.code = s.accessCode;
        p.ready = true;
    }

    // Areas: area 0 guarded by the initial password (or the temporary one), closed;
    // area 1 unguarded and write-protected.
    s.areas[0].sectors = o.userSectors;
    s.areas[0].protectWord = areaProtectWord(0);
    auto block = passwordBlock(o.initialPassword.value_or(""), o.caseInsensitive);
    if (o.initialPassword)
        std::copy(block.begin(), block.begin() + 16, s.areas[0].password.begin());
    else
        s.areas[0].password = kTemporaryPassword;
    s.areas[1].sectors = o.manageSectors;
    s.areas[1].attributes = 1;

    auto& p1 = s.pages[1].data;
    auto& p2 = s.pages[2].data;
    auto& p3 = s.pages[3].data;
    auto& p4 = s.pages[4].data;
    auto& p5 = s.pages[5].data;
    auto& p13 = s.pages[13].data;

    AdminKey admin;
    if (o.adminKey) {
        RsaTriple k = generateRsa512();
        admin = { k.n, k.e, k.d };
        Big n {}, e {};
        hexToBig(k.n, n);
        hexToBig(k.e, e);
        putBig(p2, 0, e);
        putBig(p2, 64, n);
    }
    Big record {};
    if (o.initialPassword) {
        RsaTriple userKey = generateRsa512();
        Big n {}, e {}, verifier {}, pw {};
        hexToBig(userKey.n, n);
        hexToBig(userKey.e, e);
        std::copy(block.begin(), block.end(), pw.begin());
        modExp(pw, e, n, verifier);
        putBig(p1, 0, e);
        putBig(p1, 64, n);
        putBig(p1, 128, verifier);
        p1[192] = o.firstUseChange ? 1 : 0;
        if (o.adminKey)
            modExpHex(pw, admin.e, admin.n, record);
        platform::secureWipe(pw.data(), pw.size());
        writeLe32(p3, 114, now);
    } else {
        p1[192] = 2;
    }
    if (o.hint)
        putText(p1, 193, 64, *o.hint);
    if (o.recordInPage13) {
        p13[276] = 1;
        putBig(p13, 277, record);
    } else {
        putBig(p2, 128, record);
    }
    putText(p2, 192, 64, o.idName);

    p3[0] = static_cast<std::uint8_t>(o.failLimit);
    writeLe32(p3, 2, o.pinBase);
    p3[6] = 1;
    p3[32] = o.recoveryAllowed ? 1 : 0;
    putText(p3, 34, 64, o.program);
    writeLe16(p3, 108, static_cast<std::uint16_t>(static_cast<std::int16_t>(o.validityDays)));
    if (o.usageExpiry) {
        writeLe32(p3, 110, *o.usageExpiry);
        p13[342] = 1;
    }
    p3[120] = o.wipeOnExpiry ? 1 : 0;
    p3[121] = o.fresh ? 0 : 1;
    p3[16] = o.changeForbidden ? 1 : 0;
    p3[122] = o.anyFile ? 1 : 0;

    p4[0] = static_cast<std::uint8_t>(o.minLength);
    p4[2] = o.caseInsensitive ? 0 : 1;
    p4[3] = static_cast<std::uint8_t>(o.minDigits);
    p4[4] = static_cast<std::uint8_t>(o.minSymbols);
    p4[5] = static_cast<std::uint8_t>(o.minLetters);

    // The administrator's initial copy for the user format.
    std::copy(p1.begin(), p1.begin() + 193, p5.begin());
    putBig(p5, 193, record);
    if (o.hint)
        putText(p5, 258, 64, *o.hint);
    p5[257] = o.hint ? 0 : 1; // non-zero: the drive uses no hint

    for (std::size_t i = 0; i < o.permittedFiles.size(); ++i) {
        auto& page = s.pages[i < 2 ? 6 : 15].data;
        putText(page, (i % 2) * 256, 256, o.permittedFiles[i]);
    }
    if (!o.permittedFiles.empty())
        p13[341] = 1;
    if (o.minVersion) {
        p13[256] = static_cast<std::uint8_t>(o.minVersion->first);
        p13[257] = static_cast<std::uint8_t>(o.minVersion->second);
    }

    if (!createImage(paths.image(0), o.userSectors, error)
        || !formatUnitImage(paths.image(0), o.userSectors, error)
        || !createImage(paths.image(1), o.manageSectors, error) || !copyAntivirusFiles(paths, o, error))
        return false;
    if (o.adminKey) {
        std::string text = "n=" + admin.n + "\ne=" + admin.e + "\nd=" + admin.d + "\n";
        if (!writeFileAtomic(paths.adminKey(), text, error))
            return false;
    }
    return saveState(paths, s, error);
}

std::optional<AdminKey> readAdminKey(const DrivePaths& paths, std::string* error)
{
    auto text = readWholeFile(paths.adminKey());
    if (!text) {
        if (error)
            *error = "no administrator key at " + paths.adminKey().string() + " (a user-mode drive?)";
        return std::nullopt;
    }
    AdminKey k;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("n=", 0) == 0)
            k.n = line.substr(2);
        else if (line.rfind("e=", 0) == 0)
            k.e = line.substr(2);
        else if (line.rfind("d=", 0) == 0)
            k.d = line.substr(2);
    }
    Big probe {};
    if (!hexToBig(k.n, probe) || !hexToBig(k.e, probe) || !hexToBig(k.d, probe)) {
        if (error)
            *error = "malformed administrator key " + paths.adminKey().string();
        return std::nullopt;
    }
    return k;
}

std::optional<RecoveredFile> readRecoveryFile(
    const std::vector<std::uint8_t>& file, const AdminKey& key, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<RecoveredFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (file.size() != 3072)
        return fail("a Password-Recovery file has 3072 bytes, this one " + std::to_string(file.size()));
    if (std::memcmp(file.data() + 3064, "KESTREL", 8) != 0)
        return fail("not a Password-Recovery file (no KESTREL mark)");
    auto decrypt = [&](std::size_t at, Big& out) {
        Big in {};
        std::copy(
            file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 64), in.begin());
        return modExpHex(in, key.d, key.n, out);
    };
    RecoveredFile r;
    for (std::size_t page = 0; page < 5; ++page) {
        for (std::size_t block = 0; block < 8; ++block) {
            Big plain {};
            if (!decrypt(page * 512 + block * 64, plain))
                return fail("cannot decrypt the log");
            std::copy(plain.begin(), plain.end(), r.logPages[page].begin() + static_cast<long>(block * 64));
        }
    }
    Big a {}, b {};
    if (!decrypt(2560, a) || !decrypt(2624, b))
        return fail("cannot decrypt the password record");
    if (std::memcmp(a.data() + 56, "KESTREL", 8) != 0 || std::memcmp(b.data() + 56, "KESTREL", 8) != 0)
        return fail("the password blocks do not decrypt with this administrator key");
    Big record {}, pw {};
    std::copy(a.begin(), a.begin() + 32, record.begin());
    std::copy(b.begin(), b.begin() + 32, record.begin() + 32);
    if (!modExpHex(record, key.d, key.n, pw))
        return fail("cannot decrypt the password");
    for (std::size_t i = 0; i < 16 && pw[i] != 0; ++i)
        r.password.push_back(static_cast<char>(pw[i]));
    platform::secureWipe(pw.data(), pw.size());
    r.userId = readLe32(file, 2688);
    for (std::size_t i = 3000; i < 3064 && file[i] != 0; ++i)
        r.idName.push_back(static_cast<char>(file[i]));
    return r;
}

} // namespace kxra::vdrive
