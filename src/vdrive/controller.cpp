#include "vdrive/controller.h"

#include "vdrive/bytes.h"
#include "vdrive/drive_crypto.h"
#include "vdrive/user_volume.h"

#include "platform/file.h"
#include "platform/secure_memory.h"

#include <cryptopp/misc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kxra::vdrive {

using platform::DataDirection;

CommandReply refuse(Sense s)
{
    CommandReply r;
    r.status = 2;
    r.senseCode = s;
    return r;
}

CommandReply good(std::vector<std::uint8_t> data)
{
    CommandReply r;
    r.data = std::move(data);
    return r;
}

std::array<std::uint8_t, 18> CommandReply::senseBytes() const
{
    std::array<std::uint8_t, 18> s {};
    if (status == 0)
        return s;
    s[0] = 0x70; // current error, fixed format
    s[2] = senseCode.key;
    s[7] = 10; // additional sense length
    s[12] = senseCode.asc;
    s[13] = senseCode.ascq;
    return s;
}

namespace {

template <std::size_t N> std::vector<std::uint8_t> vec(const std::array<std::uint8_t, N>& a)
{
    return { a.begin(), a.end() };
}

bool isNoData(const DataDirection d, std::span<const std::uint8_t> out, std::size_t inLength)
{
    return out.empty() && (d != DataDirection::In || inLength == 0);
}
bool isOut(DataDirection d, std::span<const std::uint8_t> out, std::size_t length)
{
    return d == DataDirection::Out && out.size() == length;
}
bool isIn(DataDirection d, std::size_t inLength, std::size_t length)
{
    return d == DataDirection::In && inLength >= length;
}

int pageOf(std::span<const std::uint8_t> cdb)
{
    return readLe16(cdb, 3);
}

std::array<std::uint8_t, 7> codeOf(std::span<const std::uint8_t> cdb)
{
    std::array<std::uint8_t, 7> code {};
    std::copy(cdb.begin() + 5, cdb.begin() + 12, code.begin());
    return code;
}

} // namespace

CommandReply Controller::execute(int unit, std::span<const std::uint8_t> cdb, DataDirection direction,
    std::span<const std::uint8_t> out, std::size_t inLength)
{
    if (cdb.empty())
        return refuse(sense::kInvalidOpcode);
    if (cdb.size() > 16)
        return refuse(sense::kInvalidFieldInCdb);
    Call c { unit, cdb, direction, out, inLength };
    if (cdb[0] == 0xFF) {
        if (cdb.size() < 12)
            return refuse(sense::kInvalidFieldInCdb);
        return vendorCommand(c);
    }
    if (unit < 0 && cdb[0] != 0x06)
        return refuse(sense::kInvalidOpcode); // the HID personality carries vendor commands only
    return standardCommand(c);
}

std::array<std::uint8_t, 528> Controller::infoBlock(int unit) const
{
    std::array<std::uint8_t, 528> b {};
    writeLe16(b, 8, m_state.vendorId);
    writeLe16(b, 10, m_state.presentPid());
    b[16] = 1; // a serial-number string follows at 96
    std::size_t chars = std::min<std::size_t>(m_state.serial.size(), 47);
    b[96] = static_cast<std::uint8_t>(2 + 2 * chars);
    b[97] = 3; // string descriptor
    for (std::size_t i = 0; i < chars; ++i)
        b[98 + 2 * i] = static_cast<std::uint8_t>(m_state.serial[i]);
    b[148] = 1; // model bytes of controller 0x3022
    b[149] = 2;
    b[155] = 3; // model byte of controller 0x3122
    std::memcpy(b.data() + 196, "PhIsOn", 6);
    b[204] = 1; // highest unit index
    b[245] = 0x20; // USB 2.0 link
    writeLe16(b, 382, m_state.controllerCode);
    b[385] = static_cast<std::uint8_t>(unit < 0 ? 1 : unit);
    return b;
}

std::array<std::uint8_t, 44> Controller::inquiryData(int unit) const
{
    std::array<std::uint8_t, 44> d {};
    d[0] = 0x00; // direct-access block device
    d[1] = 0x80; // removable
    d[2] = 0x02;
    d[3] = 0x02;
    d[4] = 44 - 5;
    std::memcpy(d.data() + 8, "Kestrel ", 8);
    std::string product = unit == 0 ? "USER_DRV" : "MANAGE_DRV";
    product.resize(16, ' ');
    std::memcpy(d.data() + 16, product.data(), 16);
    if (m_state.idForm == 1) {
        std::memcpy(d.data() + 32, "PMAP", 4);
    } else {
        std::memcpy(d.data() + 32, "1.00", 4);
        std::memcpy(d.data() + 36, "REZE1234", 8);
    }
    return d;
}

std::array<std::uint8_t, 62> Controller::versionBlock() const
{
    std::array<std::uint8_t, 62> v {};
    std::memcpy(v.data(), "1.0", 3);
    std::memcpy(v.data() + 8, "KXRA-VDRIVE", 11);
    if (m_state.idForm == 2) {
        std::memcpy(v.data() + 50, "    ", 4);
        std::memcpy(v.data() + 54, "REZE1234", 8);
    }
    return v;
}

std::array<std::uint8_t, 512> Controller::areaTable() const
{
    std::array<std::uint8_t, 512> t {};
    t[0] = 2;
    for (int k = 0; k < 2; ++k) {
        std::size_t at = 1 + 8 * static_cast<std::size_t>(k);
        t[at] = 2; // kind
        t[at + 1] = static_cast<std::uint8_t>(k);
        writeLe16(t, at + 2, m_state.areas[k].attributes);
        writeLe32(t, at + 4, static_cast<std::uint32_t>(m_state.areas[k].sectors));
    }
    return t;
}

CommandReply Controller::standardCommand(const Call& c)
{
    const auto& cdb = c.cdb;
    switch (cdb[0]) {
    case 0x00: { // TEST UNIT READY
        if (cdb.size() < 6 || !isNoData(c.direction, c.out, c.inLength))
            return refuse(sense::kInvalidFieldInCdb);
        if (!m_state.unitHasMedium(c.unit))
            return refuse(sense::kMediumNotPresent);
        return good();
    }
    case 0x12: { // INQUIRY
        if (cdb.size() < 6 || (cdb[1] & 0x01) != 0 || cdb[2] != 0)
            return refuse(sense::kInvalidFieldInCdb);
        if (c.direction != DataDirection::In)
            return refuse(sense::kInvalidFieldInCdb);
        auto d = inquiryData(c.unit);
        std::size_t n = std::min<std::size_t>({ cdb[4], d.size(), c.inLength });
        return good(std::vector<std::uint8_t>(d.begin(), d.begin() + static_cast<long>(n)));
    }
    case 0x25: { // READ CAPACITY (10): last block and block length, big-endian
        if (cdb.size() < 10 || !isIn(c.direction, c.inLength, 8))
            return refuse(sense::kInvalidFieldInCdb);
        if (!m_state.unitHasMedium(c.unit))
            return refuse(sense::kMediumNotPresent);
        std::vector<std::uint8_t> d(8, 0);
        const std::uint64_t last = m_state.areas[c.unit].sectors - 1;
        writeBe32(d, 0, last > 0xFFFFFFFEu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(last));
        writeBe32(d, 4, 512);
        return good(std::move(d));
    }
    case 0x1A: { // MODE SENSE (6): the header alone, write protection in byte 2 bit 7
        const std::uint8_t page = cdb.size() >= 6 ? cdb[2] & 0x3F : 0;
        if (cdb.size() < 6 || c.direction != DataDirection::In || (page != 0x3F && page != 0x00))
            return refuse(sense::kInvalidFieldInCdb);
        if (!m_state.unitHasMedium(c.unit))
            return refuse(sense::kMediumNotPresent);
        const bool protectedArea = (m_state.areas[c.unit].attributes & 1) != 0;
        std::vector<std::uint8_t> d { 3, 0, static_cast<std::uint8_t>(protectedArea ? 0x80 : 0), 0 };
        d.resize(std::min<std::size_t>({ d.size(), cdb[4], c.inLength }));
        return good(std::move(d));
    }
    case 0x1B: // START STOP UNIT: the units have no motor and no tray
    case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL: nothing to lock
    case 0x35: // SYNCHRONIZE CACHE (10): every write reached the image already
        if (cdb.size() < (cdb[0] == 0x35 ? 10u : 6u) || !isNoData(c.direction, c.out, c.inLength))
            return refuse(sense::kInvalidFieldInCdb);
        return good();
    case 0x28:
        return readWrite(c, false);
    case 0x2A:
        return readWrite(c, true);
    case 0x06: { // information block: 06 05, byte 8 = 80h
        if (cdb.size() < 9 || cdb[1] != 0x05 || cdb[8] != 0x80)
            return refuse(sense::kInvalidFieldInCdb);
        for (int i = 2; i <= 7; ++i)
            if (cdb[i] != 0)
                return refuse(sense::kInvalidFieldInCdb);
        if (!isIn(c.direction, c.inLength, 528))
            return refuse(sense::kInvalidFieldInCdb);
        return good(vec(infoBlock(c.unit)));
    }
    default:
        return refuse(sense::kInvalidOpcode);
    }
}

CommandReply Controller::readWrite(const Call& c, bool write)
{
    if (c.cdb.size() < 10)
        return refuse(sense::kInvalidFieldInCdb);
    std::uint32_t lba = readBe32(c.cdb, 2);
    std::uint32_t count = (static_cast<std::uint32_t>(c.cdb[7]) << 8) | c.cdb[8];
    std::size_t bytes = static_cast<std::size_t>(count) * 512;
    if (write ? !isOut(c.direction, c.out, bytes)
              : !(c.direction == DataDirection::In && c.inLength == bytes))
        return refuse(sense::kInvalidFieldInCdb);
    if (!m_state.unitHasMedium(c.unit))
        return refuse(sense::kMediumNotPresent);
    const AreaState& area = m_state.areas[c.unit];
    if (static_cast<std::uint64_t>(lba) + count > area.sectors)
        return refuse(sense::kLbaOutOfRange);
    if (write && (area.attributes & 1) != 0)
        return refuse(sense::kWriteProtected);
    if (count == 0)
        return good();
    platform::File image = platform::File::open(m_paths.image(c.unit).string(),
        platform::FileOpen {
            .access = write ? platform::FileOpen::Access::ReadWrite : platform::FileOpen::Access::Read });
    if (!image.valid())
        return refuse(sense::kInternalFailure);
    const std::uint64_t at = static_cast<std::uint64_t>(lba) * 512;
    std::vector<std::uint8_t> data;
    bool ok = true;
    if (write) {
        ok = image.writeAt(at, std::span<const std::uint8_t>(c.out.data(), bytes))
            == static_cast<long long>(bytes);
    } else {
        data.assign(bytes, 0);
        // Past the end of a shortened image the sectors read as zeros.
        ok = image.readAt(at, data) >= 0;
    }
    if (!ok)
        return refuse(sense::kInternalFailure);
    return good(std::move(data));
}

bool Controller::eraseUnit(int unit)
{
    // Dropping every sector is how the drive destroys an area's data at a reset.
    bool ok = false;
    {
        platform::File image = platform::File::open(m_paths.image(unit).string(),
            platform::FileOpen { .access = platform::FileOpen::Access::ReadWrite });
        if (!image.valid())
            return false;
        const std::uint64_t size = m_state.areas[unit].sectors * 512;
        ok = image.resize(0) == 0 && image.resize(size) == 0 && image.sync() == 0;
    }
    // The files the host sees went with the sectors.
    if (unit == 0) {
        discardUserVolume(m_paths);
        return ok;
    }
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_paths.manage(), ec))
        files.push_back(entry.path());
    for (const auto& file : files)
        std::filesystem::remove_all(file, ec);
    return ok;
}

CommandReply Controller::vendorCommand(const Call& c)
{
    const auto& cdb = c.cdb;
    const std::uint8_t op = cdb[1];
    if (op >= 0x80 && op <= 0x8B)
        return sessionCommand(c);
    switch (op) {
    case 0x00:
        if (cdb[2] == 0x00) { // read block: index 3..4, length 5..8, byte 9 = 02h
            std::uint32_t length = readLe32(cdb, 5);
            if (cdb[9] != 0x02 || length == 0 || length > 65536)
                return refuse(sense::kInvalidFieldInCdb);
            if (!isIn(c.direction, c.inLength, length))
                return refuse(sense::kInvalidFieldInCdb);
            std::vector<std::uint8_t> block(length, 0);
            block[0] = static_cast<std::uint8_t>(readLe16(cdb, 3));
            if (length > 6)
                block[6] = 1; // the block is valid
            return good(std::move(block));
        }
        if (cdb[2] == 0x01) { // unit refresh
            if (cdb[3] > 1 || !isNoData(c.direction, c.out, c.inLength))
                return refuse(sense::kInvalidFieldInCdb);
            return good();
        }
        return refuse(sense::kInvalidOpcode);
    case 0x03:
        if (cdb[2] != 0x01)
            return refuse(sense::kInvalidOpcode);
        if (!isIn(c.direction, c.inLength, 62))
            return refuse(sense::kInvalidFieldInCdb);
        return good(vec(versionBlock()));
    case 0x04: // information block on the HID personality: FF 04 01, byte 8 = 80h, 512 bytes
        if (cdb[2] != 0x01)
            return refuse(sense::kInvalidOpcode);
        if (cdb[8] != 0x80 || !isIn(c.direction, c.inLength, 512))
            return refuse(sense::kInvalidFieldInCdb);
        {
            auto b = infoBlock(c.unit);
            return good(std::vector<std::uint8_t>(b.begin(), b.begin() + 512));
        }
    case 0x21: { // area table, reply length 3..6
        if (cdb[2] != 0x00)
            return refuse(sense::kInvalidOpcode);
        std::uint32_t length = readLe32(cdb, 3);
        if (length < 65 || length > 512 || !isIn(c.direction, c.inLength, length))
            return refuse(sense::kInvalidFieldInCdb);
        auto t = areaTable();
        return good(std::vector<std::uint8_t>(t.begin(), t.begin() + length));
    }
    case 0x25: { // area attributes: index, kind, word
        if (cdb[2] != 0x00)
            return refuse(sense::kInvalidOpcode);
        if (!isOut(c.direction, c.out, 4))
            return refuse(sense::kInvalidFieldInCdb);
        if (c.out[0] > 1 || c.out[1] != 2)
            return refuse(sense::kInvalidFieldInData);
        m_state.areas[c.out[0]].attributes = readLe16(c.out, 2);
        return good();
    }
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x69:
    case 0x6D:
    case 0x6E:
        if (cdb[2] != 0x00)
            return refuse(sense::kInvalidOpcode);
        return pageCommand(c);
    case 0xA0:
    case 0xA5:
        if (cdb[2] != 0x00)
            return refuse(sense::kInvalidOpcode);
        return areaCommand(c);
    case 0xA2:
    case 0xA4:
    case 0xA6:
        if (cdb[2] != 0x00)
            return refuse(sense::kInvalidOpcode);
        return securedCommand(c);
    default:
        return refuse(sense::kInvalidOpcode);
    }
}

CommandReply Controller::pageCommand(const Call& c)
{
    const auto& cdb = c.cdb;
    const int page = pageOf(cdb);
    if (page > 15)
        return refuse(sense::kInvalidFieldInCdb);
    PageState& p = m_state.pages[static_cast<std::size_t>(page)];
    const bool codeOk = CryptoPP::VerifyBufsEqual(p.code.data(), cdb.data() + 5, 7);
    switch (cdb[1]) {
    case 0x60: // raw write: refused while the page is guarded by a code other than the drive's
        if (!isOut(c.direction, c.out, 512))
            return refuse(sense::kInvalidFieldInCdb);
        if (p.code != m_state.accessCode)
            return refuse(sense::kNotAuthorized);
        std::copy(c.out.begin(), c.out.end(), p.data.begin());
        p.ready = false; // a raw write leaves the page to be initialised again
        p.initPending = false;
        return good();
    case 0x61: // raw read
        if (!isIn(c.direction, c.inLength, 512))
            return refuse(sense::kInvalidFieldInCdb);
        return good(vec(p.data));
    case 0x62: // write with access code
        if (!isOut(c.direction, c.out, 512))
            return refuse(sense::kInvalidFieldInCdb);
        if (!codeOk)
            return refuse(sense::kNotAuthorized);
        if (!p.ready)
            return refuse(sense::kPageNotReady);
        std::copy(c.out.begin(), c.out.end(), p.data.begin());
        return good();
    case 0x63: // read with access code
        if (!isIn(c.direction, c.inLength, 512))
            return refuse(sense::kInvalidFieldInCdb);
        if (!codeOk)
            return refuse(sense::kNotAuthorized);
        if (!p.ready)
            return refuse(sense::kPageNotReady);
        return good(vec(p.data));
    case 0x64: // initialisation start
        if (!isNoData(c.direction, c.out, c.inLength))
            return refuse(sense::kInvalidFieldInCdb);
        if (!codeOk)
            return refuse(sense::kNotAuthorized);
        p.initPending = true;
        return good();
    case 0x65: // initialisation finish
        if (!isNoData(c.direction, c.out, c.inLength))
            return refuse(sense::kInvalidFieldInCdb);
        if (!codeOk)
            return refuse(sense::kNotAuthorized);
        if (!p.initPending)
            return refuse(sense::kSequenceError);
        p.initPending = false;
        p.ready = true;
        return good();
    case 0x69: // page reset: pages 1..15 only
        if (!isNoData(c.direction, c.out, c.inLength))
            return refuse(sense::kInvalidFieldInCdb);
        if (page == 0)
            return refuse(sense::kInvalidFieldInCdb);
        p.data.fill(0);
        p.code = m_state.accessCode;
        p.ready = false;
        p.initPending = false;
        return good();
    case 0x6E: // access-code set: encrypted access block, remembered until confirmed
    case 0x6D: { // access-code confirm: the same block again
        if (!isOut(c.direction, c.out, 16))
            return refuse(sense::kInvalidFieldInCdb);
        platform::WipedArray<16> block;
        CommandReply refusal;
        if (!sessionDecrypt(4, 255, c.out, std::span<std::uint8_t>(block.data(), 16), refusal))
            return refusal;
        SessionState& s = m_state.session;
        if (cdb[1] == 0x6E) {
            if (block[6] != 0)
                return refuse(sense::kInvalidFieldInData); // a code has at most 6 characters
            s.pendingCode = block.bytes();
            s.pendingCodePage = page;
            return good();
        }
        bool same
            = s.pendingCodePage == page && CryptoPP::VerifyBufsEqual(s.pendingCode.data(), block.data(), 16);
        s.pendingCodePage = -1;
        platform::secureWipe(s.pendingCode.data(), s.pendingCode.size());
        if (!same)
            return refuse(sense::kNotAuthorized);
        std::copy(block.data(), block.data() + 7, p.code.begin());
        return good();
    }
    default:
        return refuse(sense::kInvalidOpcode);
    }
}

namespace {

// The area blocks name byte 3 (the area index) and nothing after it.
bool areaBlockReservedZero(std::span<const std::uint8_t> cdb)
{
    return std::all_of(cdb.begin() + 4, cdb.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

CommandReply Controller::areaCommand(const Call& c)
{
    const int area = c.cdb[3];
    if (area > 1 || !areaBlockReservedZero(c.cdb))
        return refuse(sense::kInvalidFieldInCdb);
    AreaState& a = m_state.areas[static_cast<std::size_t>(area)];
    if (c.cdb[1] == 0xA0) { // area status: four words
        if (!isIn(c.direction, c.inLength, 16))
            return refuse(sense::kInvalidFieldInCdb);
        std::vector<std::uint8_t> w(16, 0);
        writeLe32(w, 0, areaExistsWord(area));
        writeLe32(w, 4, a.protectWord);
        // Word 2: 1 opened with its password, 2 visible because no password guards it.
        writeLe32(w, 8, a.protectWord == 0 ? 2 : a.open ? 1 : 0);
        return good(std::move(w));
    }
    // A5: close, Out with no data
    if (!isNoData(c.direction, c.out, c.inLength))
        return refuse(sense::kInvalidFieldInCdb);
    a.open = false;
    return good();
}

CommandReply Controller::securedCommand(const Call& c)
{
    const int area = c.cdb[3];
    if (area > 1 || !areaBlockReservedZero(c.cdb))
        return refuse(sense::kInvalidFieldInCdb);
    AreaState& a = m_state.areas[static_cast<std::size_t>(area)];
    CommandReply refusal;
    switch (c.cdb[1]) {
    case 0xA4: { // NTU_Open: the encrypted password
        if (!isOut(c.direction, c.out, 16))
            return refuse(sense::kInvalidFieldInCdb);
        platform::WipedArray<16> pw;
        if (!sessionDecrypt(3, area, c.out, std::span<std::uint8_t>(pw.data(), 16), refusal))
            return refusal;
        if (a.protectWord != 0 && !CryptoPP::VerifyBufsEqual(pw.data(), a.password.data(), 16))
            return refuse(sense::kNotAuthorized);
        a.open = true;
        return good();
    }
    case 0xA6: { // change password: encrypted old and new
        if (!isOut(c.direction, c.out, 32))
            return refuse(sense::kInvalidFieldInCdb);
        platform::WipedArray<32> pw;
        if (!sessionDecrypt(3, area, c.out, std::span<std::uint8_t>(pw.data(), 32), refusal))
            return refusal;
        if (a.protectWord == 0)
            return refuse(sense::kInvalidFieldInData);
        if (!CryptoPP::VerifyBufsEqual(pw.data(), a.password.data(), 16))
            return refuse(sense::kNotAuthorized);
        if (std::all_of(pw.data() + 16, pw.data() + 32, [](std::uint8_t b) { return b == 0; }))
            return refuse(sense::kInvalidFieldInData);
        std::copy(pw.data() + 16, pw.data() + 32, a.password.begin());
        return good();
    }
    case 0xA2: { // open area: word W in the clear, then the encrypted password
        if (!isOut(c.direction, c.out, 20))
            return refuse(sense::kInvalidFieldInCdb);
        platform::WipedArray<16> pw;
        if (!sessionDecrypt(3, area, c.out.subspan(4), std::span<std::uint8_t>(pw.data(), 16), refusal))
            return refusal;
        const std::uint32_t w = readLe32(c.out, 0);
        if (w == 0) {
            // Reset to an unguarded area: the data goes, the password goes, the area opens.
            if (!eraseUnit(area))
                return refuse(sense::kInternalFailure);
            a.password.fill(0);
            a.protectWord = 0;
            a.open = true;
            return good();
        }
        if (a.protectWord == 0 && w == areaExistsWord(area)) {
            // Guard an unguarded area with the given password; its open state stays.
            std::copy(pw.data(), pw.data() + 16, a.password.begin());
            a.protectWord = areaProtectWord(area);
            return good();
        }
        if (a.protectWord != 0 && w == a.protectWord) {
            // Reset of a guarded area: the data is destroyed, the given password guards
            // the empty area and it opens. Never opens the old data without its password.
            if (!eraseUnit(area))
                return refuse(sense::kInternalFailure);
            std::copy(pw.data(), pw.data() + 16, a.password.begin());
            a.open = true;
            return good();
        }
        return refuse(sense::kInvalidFieldInData);
    }
    default:
        return refuse(sense::kInvalidOpcode);
    }
}

} // namespace kxra::vdrive
