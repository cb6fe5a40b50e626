#include "vdrive/vdrive_cli.h"

#include "vdrive/bus_folder_variable.h"
#include "vdrive/bytes.h"
#include "vdrive/drive_access.h"
#include "vdrive/log_ring.h"
#include "vdrive/provisioning.h"
#include "vdrive/usb_attach.h"
#include "vdrive/utf8_path.h"

#include "app/version.h"
#include "platform/calendar.h"
#include "platform/secure_memory.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace kxra::vdrive {

const char* const kVdriveHelp = R"(kxra-vdrive: the virtual Kestrel drive

Usage:
  kxra-vdrive create DIR [options]     create a drive as the administrator's tool leaves it
      --model NAME                     QVX7-PKDL (default), QVX7-PKDLU, QVX7-PKDLU3, QVX7-FGX
      --serial TEXT                    up to 16 letters and digits (padded with 0 to 16)
      --no-admin-key                   a user-mode drive (page 2 without administrator key)
      --initial-password TEXT          initial password (absent: none, first-use state 2,
                                       area 0 carries the temporary password)
      --initial-password-file PATH     the same, read from the first line of PATH ("-": stdin)
      --first-use normal|change        with an initial password (default change)
      --case-insensitive               passwords compared in upper case
      --policy MINLEN,LETTERS,DIGITS,SYMBOLS   password policy (default 4,0,0,0)
      --fail-limit N                   wrong passwords before the lock (default 10, 0 none)
      --pin-base N                     pin base value (default 0: no pin-code unlock)
      --recovery-allowed               the Password-Recovery file may be saved
      --validity-days N                password validity in days
      --usage-expiry YYYY-MM-DD        usage expiry date, with --wipe-on-expiry to wipe then
      --permitted-file PATH            a file that must exist (repeatable, at most 4),
                                       with --any-file: one of them suffices
      --min-version MAJOR.MINOR        minimum tool version
      --program PATH                   program to start after unlocking
      --id-name TEXT                   ID-Name
      --hint TEXT                      the drive uses hints, TEXT is the initial hint (at most
                                       63 bytes; page 1 and page 5); absent: no hints
      --user-sectors N                 user unit size in 512-byte sectors (default 131072)
      --manage-sectors N               management unit size (default 32768)
      --record-in-page13               keep the password record in page 13
      --fresh                          page 3 byte 121 = 0: the tool applies its defaults
      --no-password-change             page 3 byte 16 = 1: the user may not change the password
      --access-code TEXT               page access code (default QM864)
      --id-form 1|2                    inquiry/version form (default 2: REZE1234)
      --vendor-id HEX                  USB vendor id (default 4B58)
      --antivirus PRODUCT              an antivirus model: 0x016D or 0x016E (QVX7-PKDLU),
                                       0x018A or 0x018B (QVX7-PKDLU3), its storage or HID id
      --antivirus-program PATH         copied to AntiVirus/TmSync.exe on the management unit
      --antivirus-settings PATH        copied to AntiVirus/USBProtect.ini (the template)
  kxra-vdrive plug DIR [--hid]         plug into the bus named by KXRA_VBUS
  kxra-vdrive unplug DIR
  kxra-vdrive attach DIR [--hid] [--port N] [--vhci PATH]
                                       present the drive to this system as a USB 2.0 device
                                       through vhci-hcd (root; modprobe vhci-hcd first):
                                       its units on a Bulk-Only interface, with --hid or after
                                       the personality switch its HID interface as well; stays
                                       until the drive is unplugged (unplug, a fault, SIGTERM,
                                       the kernel detaching or powering it off). --port: the
                                       vhci port (default the first free USB 2.0 one); --vhci:
                                       the platform device (default /sys/devices/platform/vhci_hcd.0)
  kxra-vdrive inspect DIR [--page N]   summary; with --page the page as 1024 hex digits
  kxra-vdrive pin-code DIR --user-id N the pin code for a UserID-code (UserID XOR pin base)
  kxra-vdrive read-recovery FILE DIR   decrypt a Password-Recovery file (password, log)
  kxra-vdrive fault DIR [--fail N] [--corrupt N] [--drop N] [--unplug N] | --clear
                                       arm faults at the Nth command from now (each fires
                                       once); without options show what is armed
  kxra-vdrive --help | --version       this text; the version

Files of a drive DIR: state, lun0.img, lun1.img, volume/, volume.mount, volume.hidden, manage/,
faults, lock, admin-key.txt (n=, e=, d= in big-endian hexadecimal). The user unit's
files live in the FAT file system in lun0.img (partition at sector 32); volume/
holds a copy of them only while area 0 is open.
Bus folder ($KXRA_VBUS): one file per plugged drive named by its serial:
dir=DIR, mode=storage|hid, volume=open|closed.
)";

namespace {

struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
};

// Options that take a value.
bool takesValue(const std::string& name)
{
    static const char* const names[] = { "--model", "--serial", "--initial-password",
        "--initial-password-file", "--first-use", "--policy", "--fail-limit", "--pin-base", "--validity-days",
        "--usage-expiry", "--permitted-file", "--min-version", "--program", "--id-name", "--hint",
        "--user-sectors", "--manage-sectors", "--access-code", "--id-form", "--vendor-id", "--page",
        "--user-id", "--fail", "--corrupt", "--drop", "--unplug", "--antivirus", "--antivirus-program",
        "--antivirus-settings", "--port", "--vhci" };
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

bool parseArgs(const std::vector<std::string>& in, Args& a, std::string& error)
{
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& s = in[i];
        if (s.rfind("--", 0) == 0) {
            if (takesValue(s)) {
                if (i + 1 >= in.size()) {
                    error = s + " needs a value";
                    return false;
                }
                a.options.emplace_back(s, in[++i]);
            } else {
                a.options.emplace_back(s, "");
            }
        } else {
            a.positional.push_back(s);
        }
    }
    return true;
}

bool parseNumber(const std::string& text, long long min, long long max, long long& out)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used, 10);
        if (used != text.size() || v < min || v > max)
            return false;
        out = v;
        return true;
    } catch (...) {
        return false;
    }
}

std::string pageText(const std::array<std::uint8_t, 512>& p, std::size_t at, std::size_t width)
{
    std::string s;
    for (std::size_t i = at; i < at + width && p[i] != 0; ++i)
        s.push_back(static_cast<char>(p[i]));
    return s;
}

bool allZero(const std::array<std::uint8_t, 512>& p, std::size_t at, std::size_t width)
{
    for (std::size_t i = at; i < at + width; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

std::string timeText(std::uint32_t t)
{
    if (t == 0)
        return "-";
    const std::tm tm = platform::utcCalendarTime(static_cast<std::time_t>(t)).value_or(std::tm {});
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void printSummary(const DriveState& s, std::ostream& out)
{
    const auto& p1 = s.pages[1].data;
    const auto& p2 = s.pages[2].data;
    const auto& p3 = s.pages[3].data;
    const auto& p4 = s.pages[4].data;
    const auto& p5 = s.pages[5].data;
    const auto& p7 = s.pages[7].data;
    const auto& p13 = s.pages[13].data;
    char ids[64];
    std::snprintf(ids, sizeof ids, "%04x:%04x (storage %04x, hid %04x)", s.vendorId, s.presentPid(),
        s.storagePid, s.hidPid);
    out << "serial: " << s.serial << "\n";
    out << "model: " << s.model << "\n";
    out << "usb id: " << ids << "\n";
    out << "mode: " << (s.hidMode ? "hid" : "storage") << "\n";
    out << "plugged: " << (s.busFolder.empty() ? "no" : s.busFolder) << "\n";
    for (int a = 0; a < 2; ++a) {
        const auto& ar = s.areas[a];
        out << "area " << a << ": " << ar.sectors << " sectors, "
            << (ar.protectWord ? "password-protected" : "unprotected") << ", "
            << (ar.open ? "open" : "closed") << ", attributes " << ar.attributes
            << ((ar.attributes & 1) ? " (write-protected)" : "") << "\n";
    }
    out << "session: " << (s.session.step ? "step " + std::to_string(s.session.step) : std::string("none"))
        << "\n";
    out << "page 1: password " << (allZero(p1, 0, 128) ? "not registered" : "registered")
        << ", first-use state " << int(p1[192]) << ", hint \"" << pageText(p1, 193, 64) << "\"\n";
    out << "page 2: administrator key " << (allZero(p2, 0, 128) ? "none (user mode)" : "present")
        << ", password record " << (allZero(p2, 128, 64) ? "empty" : "present") << ", ID-Name \""
        << pageText(p2, 192, 64) << "\"\n";
    out << "page 3: fail limit " << int(p3[0]) << ", failures " << int(p3[1]) << ", pin base "
        << readLe32(p3, 2) << ", manage protected " << int(p3[6]) << ", UserID-code " << readLe32(p3, 7)
        << ", pin failures " << int(p3[13]) << ", user format disabled " << int(p3[15]) << ", no change "
        << int(p3[16]) << "\n";
    out << "        recovery allowed " << int(p3[32]) << ", program \"" << pageText(p3, 34, 64)
        << "\", history slot " << int(p3[107]) << ", validity days "
        << static_cast<std::int16_t>(readLe16(p3, 108)) << "\n";
    out << "        usage expiry " << timeText(readLe32(p3, 110)) << ", last change "
        << timeText(readLe32(p3, 114)) << ", expired " << int(p3[118]) << ", wipe at limit " << int(p3[119])
        << ", wipe at expiry " << int(p3[120]) << ", set up (121) " << int(p3[121]) << ", any file "
        << int(p3[122]) << "\n";
    out << "page 4: min length " << int(p4[0]) << ", case-sensitive " << int(p4[2]) << ", digits "
        << int(p4[3]) << ", symbols " << int(p4[4]) << ", letters " << int(p4[5]) << "\n";
    out << "page 5: initial key " << (allZero(p5, 0, 128) ? "none" : "present") << ", first-use state "
        << int(p5[192]) << ", record " << (allZero(p5, 193, 64) ? "empty" : "present") << ", hint hidden "
        << int(p5[257]) << ", initial hint \"" << pageText(p5, 258, 64) << "\"\n";
    for (int f = 0; f < 4; ++f) {
        const auto& page = s.pages[f < 2 ? 6 : 15].data;
        std::string path = pageText(page, static_cast<std::size_t>(f % 2) * 256, 256);
        if (!path.empty())
            out << "page " << (f < 2 ? 6 : 15) << ": permitted file \"" << path << "\"\n";
    }
    out << "log: format " << int(p7[504]) << ", newest " << int(p7[505]) << "." << int(p7[506]) << ", oldest "
        << int(p7[507]) << "." << int(p7[508]) << ", records " << int(p7[509]) << ", written "
        << readLe16(p7, 510) << "\n";
    for (int slot = 0; slot < 3; ++slot) {
        const auto& page = s.pages[slot < 2 ? 12 : 13].data;
        std::size_t at = static_cast<std::size_t>(slot % 2) * 256;
        if (!allZero(page, at, 128))
            out << "autologin slot " << slot + 1 << ": PC \"" << pageText(page, at + 192, 16) << "\", user \""
                << pageText(page, at + 213, 16) << "\"\n";
    }
    out << "page 13: min version " << int(p13[256]) << "." << (p13[257] < 10 ? "0" : "") << int(p13[257])
        << ", AutoLogin ID \"" << pageText(p13, 260, 16) << "\", record here " << int(p13[276])
        << ", files in force " << int(p13[341]) << ", expiry in force " << int(p13[342]) << "\n";
    for (int p = 0; p < 16; ++p)
        if (!s.pages[p].ready)
            out << "page " << p << ": not initialised\n";
}

int cmdCreate(const Args& a, std::ostream& out, std::ostream& err)
{
    if (a.positional.size() != 2) {
        err << "usage: kxra-vdrive create DIR [options]\n";
        return 2;
    }
    CreateOptions o;
    bool firstUseGiven = false, wipe = false;
    for (const auto& option : a.options) {
        // Named copies: lambdas may not capture structured bindings in C++20.
        const auto& name = option.first;
        const auto& value = option.second;
        long long n = 0;
        auto number = [&](long long min, long long max) {
            if (!parseNumber(value, min, max, n)) {
                err << "kxra-vdrive: bad value for " << name << ": " << value << "\n";
                return false;
            }
            return true;
        };
        if (name == "--model")
            o.model = value;
        else if (name == "--serial")
            o.serial = value;
        else if (name == "--no-admin-key")
            o.adminKey = false;
        else if (name == "--initial-password")
            o.initialPassword = value;
        else if (name == "--initial-password-file") {
            std::string line;
            if (value == "-") {
                std::getline(std::cin, line);
            } else {
                std::ifstream f(pathOfUtf8(value));
                if (!f) {
                    err << "kxra-vdrive: cannot read " << value << "\n";
                    return 1;
                }
                std::getline(f, line);
            }
            o.initialPassword = line;
            platform::secureWipe(line);
        } else if (name == "--first-use") {
            if (value != "normal" && value != "change") {
                err << "kxra-vdrive: --first-use is normal or change\n";
                return 2;
            }
            o.firstUseChange = value == "change";
            firstUseGiven = true;
        } else if (name == "--case-insensitive")
            o.caseInsensitive = true;
        else if (name == "--policy") {
            int v[4];
            char tail = 0;
            if (std::sscanf(value.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4
                || v[0] < 0 || v[0] > 15 || v[1] < 0 || v[1] > 7 || v[2] < 0 || v[2] > 7 || v[3] < 0
                || v[3] > 7) {
                err << "kxra-vdrive: --policy MINLEN(0..15),LETTERS,DIGITS,SYMBOLS(0..7)\n";
                return 2;
            }
            o.minLength = v[0];
            o.minLetters = v[1];
            o.minDigits = v[2];
            o.minSymbols = v[3];
        } else if (name == "--fail-limit") {
            if (!number(0, 255))
                return 2;
            o.failLimit = static_cast<int>(n);
        } else if (name == "--pin-base") {
            if (!number(0, 0xFFFFFFFFll))
                return 2;
            o.pinBase = static_cast<std::uint32_t>(n);
        } else if (name == "--recovery-allowed")
            o.recoveryAllowed = true;
        else if (name == "--validity-days") {
            if (!number(-32768, 32767))
                return 2;
            o.validityDays = static_cast<int>(n);
        } else if (name == "--usage-expiry") {
            o.usageExpiry = parseDate(value);
            if (!o.usageExpiry) {
                err << "kxra-vdrive: --usage-expiry YYYY-MM-DD\n";
                return 2;
            }
        } else if (name == "--wipe-on-expiry")
            wipe = true;
        else if (name == "--permitted-file")
            o.permittedFiles.push_back(value);
        else if (name == "--any-file")
            o.anyFile = true;
        else if (name == "--min-version") {
            int major = 0, minor = 0;
            char tail = 0;
            if (std::sscanf(value.c_str(), "%d.%d%c", &major, &minor, &tail) != 2 || major < 0 || major > 255
                || minor < 0 || minor > 99) {
                err << "kxra-vdrive: --min-version MAJOR.MINOR\n";
                return 2;
            }
            o.minVersion = std::make_pair(major, minor);
        } else if (name == "--program")
            o.program = value;
        else if (name == "--id-name")
            o.idName = value;
        else if (name == "--hint")
            o.hint = value;
        else if (name == "--user-sectors") {
            if (!number(1, 0xFFFFFFFFll))
                return 2;
            o.userSectors = static_cast<std::uint64_t>(n);
        } else if (name == "--manage-sectors") {
            if (!number(1, 0xFFFFFFFFll))
                return 2;
            o.manageSectors = static_cast<std::uint64_t>(n);
        } else if (name == "--record-in-page13")
            o.recordInPage13 = true;
        else if (name == "--fresh")
            o.fresh = true;
        else if (name == "--no-password-change")
            o.changeForbidden = true;
        else if (name == "--access-code")
            o.accessCode = value;
        else if (name == "--id-form") {
            if (!number(1, 2))
                return 2;
            o.idForm = static_cast<int>(n);
        } else if (name == "--vendor-id") {
            unsigned long v = 0;
            char* end = nullptr;
            v = std::strtoul(value.c_str(), &end, 16);
            if (value.empty() || *end != 0 || v == 0 || v > 0xFFFF) {
                err << "kxra-vdrive: --vendor-id takes 1 to 4 hexadecimal digits\n";
                return 2;
            }
            o.vendorId = static_cast<std::uint16_t>(v);
        } else if (name == "--antivirus") {
            char* end = nullptr;
            const unsigned long product = std::strtoul(value.c_str(), &end, 16);
            const auto model = value.empty() || *end != 0 ? std::nullopt : antivirusModelOf(product);
            if (!model) {
                err << "kxra-vdrive: --antivirus takes 0x016D, 0x016E, 0x018A or 0x018B\n";
                return 2;
            }
            o.model = model->name;
        } else if (name == "--antivirus-program")
            o.antivirusProgram = value;
        else if (name == "--antivirus-settings")
            o.antivirusSettings = value;
        else {
            err << "kxra-vdrive: unknown option " << name << "\n";
            return 2;
        }
    }
    if (firstUseGiven && !o.initialPassword) {
        err << "kxra-vdrive: --first-use needs --initial-password\n";
        return 2;
    }
    if (wipe && !o.usageExpiry) {
        err << "kxra-vdrive: --wipe-on-expiry needs --usage-expiry\n";
        return 2;
    }
    if (o.anyFile && o.permittedFiles.empty()) {
        err << "kxra-vdrive: --any-file needs --permitted-file\n";
        return 2;
    }
    o.wipeOnExpiry = wipe;
    std::string error;
    bool ok = createDrive(pathOfUtf8(a.positional[1]), o, &error);
    if (o.initialPassword)
        platform::secureWipe(*o.initialPassword);
    if (!ok) {
        err << "kxra-vdrive: " << error << "\n";
        return 1;
    }
    auto state = loadState(DrivePaths { pathOfUtf8(a.positional[1]) }, nullptr);
    out << "created " << a.positional[1] << " serial " << (state ? state->serial : "?") << "\n";
    return 0;
}

const std::string* optionOf(const Args& a, const std::string& name)
{
    for (const auto& [n, v] : a.options)
        if (n == name)
            return &v;
    return nullptr;
}

bool onlyOptions(const Args& a, std::initializer_list<const char*> allowed, std::ostream& err)
{
    for (const auto& option : a.options) {
        bool ok = false;
        for (const char* x : allowed)
            ok = ok || option.first == x;
        if (!ok) {
            err << "kxra-vdrive: unknown option " << option.first << " for " << a.positional[0] << "\n";
            return false;
        }
    }
    return true;
}

int failed(std::ostream& err, const std::string& error)
{
    err << "kxra-vdrive: " << error << "\n";
    return 1;
}

DrivePaths driveOf(const Args& a)
{
    return DrivePaths { pathOfUtf8(a.positional[1]) };
}

int cmdReadRecovery(const Args& a, std::ostream& out, std::ostream& err)
{
    if (a.positional.size() != 3 || !onlyOptions(a, {}, err)) {
        err << "usage: kxra-vdrive read-recovery FILE DIR\n";
        return 2;
    }
    std::ifstream f(pathOfUtf8(a.positional[1]), std::ios::binary);
    if (!f)
        return failed(err, "cannot read " + a.positional[1]);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string error;
    auto key = readAdminKey(DrivePaths { pathOfUtf8(a.positional[2]) }, &error);
    if (!key)
        return failed(err, error);
    auto r = readRecoveryFile(bytes, *key, &error);
    if (!r)
        return failed(err, error);
    out << "password: " << r->password << "\n";
    out << "user-id: " << r->userId << "\n";
    out << "id-name: " << r->idName << "\n";
    const LogRing ring = readLogRing(r->logPages);
    if (!ring.usable && ring.formatted)
        out << "log: header not usable\n";
    out << "log records: " << ring.records.size() << "\n";
    for (const LogRecord& record : ring.records)
        if (record.used)
            out << "record " << record.page << "." << record.index << " event " << record.event << " time "
                << timeText(record.time) << " text \"" << record.text << "\"\n";
    platform::secureWipe(r->password);
    return 0;
}

int cmdPlug(const Args& a, std::ostream&, std::ostream& err)
{
    if (!onlyOptions(a, { "--hid" }, err))
        return 2;
    const auto bus = virtualBusFolderFromEnvironment();
    if (!bus)
        return failed(err, "KXRA_VBUS is not set: no virtual bus to plug into");
    std::string error;
    if (!plugDrive(driveOf(a), *bus, optionOf(a, "--hid") != nullptr, &error))
        return failed(err, error);
    return 0;
}

int cmdUnplug(const Args& a, std::ostream&, std::ostream& err)
{
    if (!onlyOptions(a, {}, err))
        return 2;
    std::string error;
    if (!unplugDrive(driveOf(a), &error))
        return failed(err, error);
    return 0;
}

int cmdAttach(const Args& a, std::ostream& out, std::ostream& err)
{
    if (!onlyOptions(a, { "--hid", "--port", "--vhci" }, err))
        return 2;
    UsbAttachOptions o;
    o.hid = optionOf(a, "--hid") != nullptr;
    if (const std::string* port = optionOf(a, "--port")) {
        long long n = 0;
        if (!parseNumber(*port, 0, 255, n)) {
            err << "kxra-vdrive: --port takes a vhci port number\n";
            return 2;
        }
        o.port = static_cast<int>(n);
    }
    if (const std::string* vhci = optionOf(a, "--vhci"))
        o.vhci = *vhci;
    return runUsbAttach(driveOf(a), o, out, err);
}

int cmdInspect(const Args& a, std::ostream& out, std::ostream& err)
{
    if (!onlyOptions(a, { "--page" }, err))
        return 2;
    const DrivePaths paths = driveOf(a);
    DriveLock lock(paths);
    std::string error;
    auto state = loadState(paths, &error);
    if (!state)
        return failed(err, error);
    if (const std::string* page = optionOf(a, "--page")) {
        long long n = 0;
        if (!parseNumber(*page, 0, 15, n)) {
            err << "kxra-vdrive: --page 0..15\n";
            return 2;
        }
        out << toHex(state->pages[static_cast<std::size_t>(n)].data) << "\n";
        return 0;
    }
    printSummary(*state, out);
    return 0;
}

int cmdPinCode(const Args& a, std::ostream& out, std::ostream& err)
{
    if (!onlyOptions(a, { "--user-id" }, err))
        return 2;
    const std::string* id = optionOf(a, "--user-id");
    long long n = 0;
    if (!id || !parseNumber(*id, 0, 0xFFFFFFFFll, n)) {
        err << "usage: kxra-vdrive pin-code DIR --user-id N\n";
        return 2;
    }
    std::string error;
    auto state = loadState(driveOf(a), &error);
    if (!state)
        return failed(err, error);
    std::uint32_t base = readLe32(state->pages[3].data, 2);
    if (base == 0)
        return failed(err, "the drive has no pin base (pin-code unlock not prepared)");
    out << (static_cast<std::uint32_t>(n) ^ base) << "\n";
    return 0;
}

int cmdFault(const Args& a, std::ostream& out, std::ostream& err)
{
    if (!onlyOptions(a, { "--fail", "--corrupt", "--drop", "--unplug", "--clear" }, err))
        return 2;
    const DrivePaths paths = driveOf(a);
    DriveLock lock(paths);
    std::string error;
    if (!loadState(paths, &error))
        return failed(err, error);
    if (optionOf(a, "--clear")) {
        clearFaults(paths, &error);
        return 0;
    }
    auto faults = loadFaults(paths, &error);
    if (!faults)
        return failed(err, error);
    bool arming = false;
    for (const auto& [name, value] : a.options) {
        long long n = 0;
        if (!parseNumber(value, 1, 1ll << 40, n)) {
            err << "kxra-vdrive: " << name << " takes a command number from 1\n";
            return 2;
        }
        std::uint64_t& slot = name == "--fail" ? faults->fail
            : name == "--corrupt"              ? faults->corrupt
            : name == "--drop"                 ? faults->drop
                                               : faults->unplug;
        if (!arming) {
            faults->count = 0; // numbers count from now
            arming = true;
        }
        slot = static_cast<std::uint64_t>(n);
    }
    if (arming && !saveFaults(paths, *faults, &error))
        return failed(err, error);
    out << "commands counted: " << faults->count << "\nfail: " << faults->fail
        << "\ncorrupt: " << faults->corrupt << "\ndrop: " << faults->drop << "\nunplug: " << faults->unplug
        << "\n";
    return 0;
}

struct Command {
    const char* name;
    int (*run)(const Args&, std::ostream& out, std::ostream& err);
    bool takesDrive; // exactly one DIR after the command
};

const Command kCommands[] = {
    { "create", cmdCreate, false },
    { "read-recovery", cmdReadRecovery, false },
    { "plug", cmdPlug, true },
    { "unplug", cmdUnplug, true },
    { "attach", cmdAttach, true },
    { "inspect", cmdInspect, true },
    { "pin-code", cmdPinCode, true },
    { "fault", cmdFault, true },
};

} // namespace

int runVdriveCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
{
    Args a;
    std::string error;
    if (!parseArgs(argv, a, error)) {
        err << "kxra-vdrive: " << error << "\n";
        return 2;
    }
    if (optionOf(a, "--help")) {
        out << kVdriveHelp;
        return 0;
    }
    if (optionOf(a, "--version")) {
        out << "kxra-vdrive " << app::ProgramReleaseText << "\n";
        return 0;
    }
    if (a.positional.empty() || a.positional[0] == "help") {
        (a.positional.empty() ? err : out) << kVdriveHelp;
        return a.positional.empty() ? 2 : 0;
    }
    for (const Command& command : kCommands) {
        if (a.positional[0] != command.name)
            continue;
        if (command.takesDrive && a.positional.size() != 2) {
            err << "usage: see kxra-vdrive --help\n";
            return 2;
        }
        return command.run(a, out, err);
    }
    if (a.positional.size() != 2) {
        err << "usage: see kxra-vdrive --help\n";
        return 2;
    }
    err << "kxra-vdrive: unknown command " << a.positional[0] << "\n";
    return 2;
}

} // namespace kxra::vdrive
