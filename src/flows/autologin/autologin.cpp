#include "flows/autologin/autologin.h"

#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/text_chars.h"

#include <algorithm>
#include <ctime>

namespace kxra::flows {

namespace {

// Slot 1 and 2 in page 12, slot 3 in page 13.
drive::AutoLoginSlot slotOf(AutoLoginPages& pages, int slot)
{
    switch (slot) {
    case 1:
        return drive::HAP12(pages.p12).firstSlot();
    case 2:
        return drive::HAP12(pages.p12).secondSlot();
    default:
        return drive::HAP13(pages.p13).thirdSlot();
    }
}

int pageOfSlot(int slot)
{
    return slot == 3 ? drive::page::AutoLogin3 : drive::page::AutoLogin12;
}

drive::ConfigPage& pageBytesOfSlot(AutoLoginPages& pages, int slot)
{
    return slot == 3 ? pages.p13 : pages.p12;
}

void showInvalidEntry(app::UiPort& ui)
{
    ui.showMessage(app::UiMessage { 0, {}, "Error: invalid entry", "Error", app::MessageIcon::Error });
}

// The entry's "time" equals the slot's: the two are halves of one registration.
bool entryMatches(AutoLoginEntries& entries, int n, std::uint32_t time)
{
    if (n < 1 || n > kAutoLoginEntryCount)
        return false;
    const AutoLoginEntry entry = entries.read(n);
    return !entry.free() && entry.time == static_cast<long long>(time);
}

} // namespace

std::string autoLoginTimeText(long long seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char text[32] = {};
    std::strftime(text, sizeof text, "%y/%m/%d %H:%M:%S", &local);
    return text;
}

std::optional<AutoLoginPages> AutoLogin::loadPages()
{
    AutoLoginPages pages;
    if (m_flow.drive.loadPage(drive::page::AutoLogin12, pages.p12) != 0
        || m_flow.drive.loadPage(drive::page::AutoLogin3, pages.p13) != 0) {
        showSystemError(m_flow.ctx.ui, "SDM_LoadPage");
        return std::nullopt;
    }
    return pages;
}

int AutoLogin::freeSlot(AutoLoginPages& pages)
{
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        if (!slotOf(pages, slot).inUse())
            return slot;
    }
    return 0;
}

bool AutoLogin::anySlotInUse(AutoLoginPages& pages)
{
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        if (slotOf(pages, slot).inUse())
            return true;
    }
    return false;
}

bool AutoLogin::settingsPrivate()
{
    const std::string open = m_flow.ctx.platform.settings.openToOthers();
    if (open.empty())
        return true;
    m_flow.ctx.ui.showMessage(app::UiMessage { 0, {},
        "The settings file " + open
            + " can be read by other users, so AutoLogin keeps no key in it and takes none from it. "
              "Make it readable by you alone (chmod 600, its folder 700).",
        "Error", app::MessageIcon::Error });
    return false;
}

bool AutoLogin::checkIdentity()
{
    return m_flow.drive.checkDriveIdentity(m_flow.ctx.ui, true) == 1;
}

bool AutoLogin::savePage(int number, const drive::ConfigPage& page)
{
    if (m_flow.drive.savePage(static_cast<unsigned>(number), page) != 0) {
        showSystemError(m_flow.ctx.ui, "SDM_SavePage");
        return false;
    }
    return true;
}

std::optional<std::vector<AutoLoginPcRow>> AutoLogin::registeredPcs()
{
    auto pages = loadPages();
    if (!pages)
        return std::nullopt;
    std::vector<AutoLoginPcRow> rows;
    // Each row goes in at the top: slot 3 above slot 2 above slot 1.
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(*pages, slot);
        if (s.inUse())
            rows.insert(
                rows.begin(), AutoLoginPcRow { slot, s.pcName(), s.userName(), s.registrationTime() });
    }
    return rows;
}

std::optional<std::string> AutoLogin::idName()
{
    drive::ConfigPage p13 {};
    if (m_flow.drive.loadPage(drive::page::AutoLogin3, p13) != 0) {
        showSystemError(m_flow.ctx.ui, "SDM_LoadPage");
        return std::nullopt;
    }
    const drive::HAP13 hap13(p13);
    return hap13.autoLoginIdNameChosen() ? hap13.autoLoginIdName() : std::string();
}

std::vector<AutoLoginDriveRow> AutoLogin::registeredDrives()
{
    std::vector<AutoLoginDriveRow> rows;
    for (int n = 1; n <= kAutoLoginEntryCount; ++n) {
        const AutoLoginEntry entry = m_entries.read(n);
        if (!entry.usbName.empty())
            rows.push_back(AutoLoginDriveRow { n, entry.usbName, entry.time });
    }
    return rows;
}

AutoLoginStatus AutoLogin::registerThisPc(const std::string& idNameText, bool* firstOnDrive)
{
    auto& ui = m_flow.ctx.ui;
    auto& platform = m_flow.ctx.platform;
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    // Measured and cut in characters (the text is UTF-8), and never a part of one stored.
    if (charCount(idNameText) < kAutoLoginIdNameMin) {
        showText(ui, 57515);
        ui.setFocus(autologin_control::IdName);
        return AutoLoginStatus::Stopped;
    }
    if (!settingsPrivate())
        return AutoLoginStatus::Stopped;
    auto pages = loadPages();
    if (!pages)
        return AutoLoginStatus::Stopped;
    const std::string computerName = platform.host.computerName();
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(*pages, slot);
        if (s.inUse() && entryMatches(m_entries, s.registryEntry(), s.registrationTime())
            && s.pcName() == computerName.substr(0, 15)) {
            showText(ui, 57513);
            return AutoLoginStatus::Stopped;
        }
    }
    const int slot = freeSlot(*pages);
    if (slot == 0) {
        showText(ui, 57528);
        return AutoLoginStatus::Stopped;
    }
    const int entry = m_entries.firstFree();
    if (entry == 0) {
        showText(ui, 57514);
        return AutoLoginStatus::Stopped;
    }
    const bool wasEmpty = !anySlotInUse(*pages);

    Number64 modulus {}, publicExponent {};
    WipedNumber64 privateExponent;
    const bool driveFound = m_flow.ctx.drive.driveFound();
    if (makeAutoLoginKey(modulus, publicExponent, privateExponent.bytes(), driveFound) != 0) {
        showSystemError(ui, "MakeVerifyRSAKey", true);
        return AutoLoginStatus::Stopped;
    }
    WipedNumber64 password;
    std::copy_n(m_flow.ctx.state.TypedPassword.data(), kPasswordChars, password.data());
    Number64 encrypted {};
    const int computed = expModRev(password.bytes(), publicExponent, modulus, encrypted, driveFound);
    password.clear();
    if (computed != 0) {
        showSystemError(ui, "EXP_MOD_REV", true);
        return AutoLoginStatus::Stopped;
    }

    const auto now = static_cast<std::uint32_t>(platform.clock.wallTime());
    auto s = slotOf(*pages, slot);
    s.clear();
    s.setPublicExponent(publicExponent);
    s.setModulus(modulus);
    s.setEncryptedPassword(encrypted);
    s.setPcName(computerName.substr(0, 15));
    s.setRegistrationTime(now);
    s.setRegistryEntry(static_cast<std::uint8_t>(entry));
    s.setUserName(autoLoginUserName(platform.host.userName()));
    if (!savePage(pageOfSlot(slot), pageBytesOfSlot(*pages, slot)))
        return AutoLoginStatus::Stopped;

    drive::ConfigPage p13 {};
    if (m_flow.drive.loadPage(drive::page::AutoLogin3, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return AutoLoginStatus::Stopped;
    }
    const std::string idName = firstCharsWithin(idNameText, kAutoLoginIdNameMax, kAutoLoginIdNameMax);
    drive::HAP13(p13).setAutoLoginIdName(idName);
    if (!savePage(drive::page::AutoLogin3, p13))
        return AutoLoginStatus::Stopped;

    // The drive first, this PC last: a failure in between leaves an orphan slot that
    // the start-up attempt skips.
    maskWithComputerName(privateExponent, computerName);
    bool keptInVault = false;
    if (!m_entries.write(entry, privateExponent, idName, slot, now, &keptInVault)) {
        ui.showMessage(app::UiMessage {
            0, {}, "The settings file could not be written.", "Error", app::MessageIcon::Error });
        return AutoLoginStatus::Stopped;
    }
    if (firstOnDrive != nullptr)
        *firstOnDrive = wasEmpty;
    if (!keptInVault)
        tellKeyInSettingsOnce();
    showText(ui, wasEmpty ? 57532 : 57517);
    return AutoLoginStatus::Done;
}

void AutoLogin::tellKeyInSettingsOnce()
{
    auto& settings = m_flow.ctx.platform.settings;
    if (settings.readInt(kAutoLoginNoticeSection, kKeyInSettingsToldKey).value_or(0) != 0)
        return;
    m_flow.ctx.ui.showMessage(app::UiMessage { 0, {},
        "No Secret Service (such as GNOME Keyring, KWallet or KeePassXC) took this PC's AutoLogin "
        "key, so it is kept in your settings file, readable by you alone and tied to this "
        "computer's name. Anyone who can read your files and holds the drive can open it on "
        "this PC. Registrations made while a Secret Service runs keep their key there. This "
        "message is shown once.",
        {}, app::MessageIcon::Information });
    settings.writeInt(kAutoLoginNoticeSection, kKeyInSettingsToldKey, 1);
}

bool AutoLogin::clearIdNameWhenEmpty(AutoLoginPages& pages)
{
    if (anySlotInUse(pages))
        return false;
    drive::HAP13(pages.p13).setAutoLoginIdName({});
    savePage(drive::page::AutoLogin3, pages.p13);
    return true;
}

AutoLoginStatus AutoLogin::deletePc(int slot, bool* idNameCleared)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    return deletePcChecked(slot, idNameCleared);
}

AutoLoginStatus AutoLogin::deletePcChecked(int slot, bool* idNameCleared)
{
    auto& ui = m_flow.ctx.ui;
    if (slot < 1 || slot > kAutoLoginSlotCount) {
        showInvalidEntry(ui);
        return AutoLoginStatus::Stopped;
    }
    auto pages = loadPages();
    if (!pages)
        return AutoLoginStatus::Stopped;
    auto s = slotOf(*pages, slot);
    if (!s.inUse()) {
        showText(ui, 57534);
        return AutoLoginStatus::Stopped;
    }
    if (!ui.askYesNo(app::UiMessage {
            57521, { s.pcName() }, {}, {}, app::MessageIcon::Exclamation, app::DefaultAnswer::No }))
        return AutoLoginStatus::Declined;
    const int entry = s.registryEntry();
    const std::uint32_t time = s.registrationTime();
    s.clear();
    if (!savePage(pageOfSlot(slot), pageBytesOfSlot(*pages, slot)))
        return AutoLoginStatus::Stopped;

    auto again = loadPages();
    if (!again)
        return AutoLoginStatus::Stopped;
    const bool cleared = clearIdNameWhenEmpty(*again);
    if (idNameCleared != nullptr)
        *idNameCleared = cleared;
    if (entryMatches(m_entries, entry, time))
        m_entries.clear(entry);
    return AutoLoginStatus::Done;
}

AutoLoginStatus AutoLogin::deleteDrive(int n)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    return deleteDriveChecked(n);
}

AutoLoginStatus AutoLogin::deleteDriveChecked(int n)
{
    auto& ui = m_flow.ctx.ui;
    if (n < 1 || n > kAutoLoginEntryCount) {
        showInvalidEntry(ui);
        return AutoLoginStatus::Stopped;
    }
    const AutoLoginEntry entry = m_entries.read(n);
    if (entry.usbName.empty()) {
        showText(ui, 57534);
        return AutoLoginStatus::Stopped;
    }
    if (!ui.askYesNo(app::UiMessage {
            57521, { entry.usbName }, {}, {}, app::MessageIcon::Exclamation, app::DefaultAnswer::No }))
        return AutoLoginStatus::Declined;
    if (entry.number < 1 || entry.number > kAutoLoginSlotCount) {
        showInvalidEntry(ui);
        return AutoLoginStatus::Stopped;
    }
    const int slot = static_cast<int>(entry.number);
    auto pages = loadPages();
    if (!pages)
        return AutoLoginStatus::Stopped;
    // Only the attached drive's slot of this very registration goes.
    auto s = slotOf(*pages, slot);
    if (s.inUse() && static_cast<long long>(s.registrationTime()) == entry.time) {
        s.clear();
        if (!savePage(pageOfSlot(slot), pageBytesOfSlot(*pages, slot)))
            return AutoLoginStatus::Stopped;
    }
    m_entries.clear(n);
    if (auto again = loadPages())
        clearIdNameWhenEmpty(*again);
    return AutoLoginStatus::Done;
}

bool AutoLogin::removeDriveRegistrations()
{
    auto pages = loadPages();
    if (!pages)
        return false;
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(*pages, slot);
        if (s.inUse() && entryMatches(m_entries, s.registryEntry(), s.registrationTime()))
            m_entries.clear(s.registryEntry());
    }
    pages->p12.fill(0);
    drive::HAP13 hap13(pages->p13);
    hap13.thirdSlot().clear();
    hap13.setAutoLoginIdName({});
    // Both writes are made even when the first fails.
    const bool first = savePage(drive::page::AutoLogin12, pages->p12);
    const bool second = savePage(drive::page::AutoLogin3, pages->p13);
    return first && second;
}

std::optional<PasswordBlock> AutoLogin::decryptPassword(AutoLoginPages& pages)
{
    auto& ui = m_flow.ctx.ui;
    if (!settingsPrivate())
        return std::nullopt;
    const std::string computerName = m_flow.ctx.platform.host.computerName();
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(pages, slot);
        if (!s.inUse() || !entryMatches(m_entries, s.registryEntry(), s.registrationTime()))
            continue;
        auto privateExponent = m_entries.maskedKey(s.registryEntry());
        if (!privateExponent)
            continue; // a damaged or missing key: type the password
        maskWithComputerName(*privateExponent, computerName);
        WipedNumber64 plain;
        if (expModRev(s.encryptedPassword(), privateExponent->bytes(), s.modulus(), plain.bytes(),
                m_flow.ctx.drive.driveFound())
            != 0) {
            showSystemError(ui, "EXP_MOD_REV", true);
            continue;
        }
        // The password block is at most 16 characters and zeros up to byte 63. A wrong
        // key (a renamed computer) gives noise, which often has a zero byte among its
        // first 17 and would pass as a short password and count as a failure on the
        // drive: only a block zero from its text's end to byte 63 is taken.
        const std::uint8_t* begin = plain.data();
        const std::uint8_t* last = begin + plain.size();
        const std::uint8_t* end = std::find(begin, last, std::uint8_t { 0 });
        const auto length = static_cast<std::size_t>(end - begin);
        if (length > kPasswordChars || !std::all_of(end, last, [](std::uint8_t b) { return b == 0; }))
            continue;
        return PasswordBlock::fromBytes(std::span<const std::uint8_t>(plain.data(), length));
    }
    return std::nullopt;
}

TryAutoLoginResult TryAutoLogin(
    PasswordFlow& flow, AutoLoginEntries& entries, const std::function<void()>& waitForCancel)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    AutoLogin autoLogin(flow, entries);
    auto pages = autoLogin.loadPages();
    if (!pages)
        return TryAutoLoginResult::PagesFailed;
    if (!AutoLogin::anySlotInUse(*pages))
        return TryAutoLoginResult::NoPassword;
    ui.setControlText(control::Status, formatText(57523));
    if (waitForCancel)
        waitForCancel();
    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(drive::page::State, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return TryAutoLoginResult::PagesFailed;
    }
    if (drive::HAP3(p3).isLocked()) {
        showText(ui, 57524, {}, formatText(57525));
        ui.setControlText(control::Status, "");
        return TryAutoLoginResult::NoPassword;
    }
    if (!state.AutoLoginCancelled.load()) {
        if (auto password = autoLogin.decryptPassword(*pages)) {
            std::string text = password->text();
            ui.setControlText(control::Password, text);
            platform::secureWipe(text);
            password->clear();
            ui.setControlVisible(control::Ok, false);
            ui.setControlVisible(control::Cancel, false);
            ui.setControlVisible(control::ChangeButton, false);
            state.SessionReady = true;
            return TryAutoLoginResult::PasswordPlaced;
        }
    }
    ui.setControlText(control::Status, "");
    return TryAutoLoginResult::NoPassword;
}

} // namespace kxra::flows
