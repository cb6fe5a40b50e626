#include "flows/autologin/autologin.h"

#include "drive/hap_pages.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/page_writes.h"
#include "flows/text_chars.h"
#include "platform/calendar.h"
#include "strings/message_ids.h"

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

void showSettingsNotWritten(app::UiPort& ui)
{
    ui.showMessage(app::UiMessage {
        0, {}, "The settings file could not be written.", "Error", app::MessageIcon::Error });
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

// Why the person types after all, where a registration of this PC was there to use.
void tellAutoLoginMiss(app::UiPort& ui, const AutoLoginMiss& miss)
{
    std::string why;
    if (!miss.renamedFrom.empty())
        why = "this PC was registered under the computer name " + miss.renamedFrom + " and is now named "
            + miss.renamedTo + ", and its stored key is tied to that name.";
    else if (miss.stalePassword)
        why = "the password kept for this PC is no longer the drive's password (it was changed without "
              "this registration).";
    if (why.empty())
        return;
    ui.showMessage(app::UiMessage { 0, {},
        "AutoLogin did not open the drive: " + why
            + " Type the password; register this PC again to use AutoLogin.",
        {}, app::MessageIcon::Information });
}

} // namespace

std::string autoLoginTimeText(long long seconds)
{
    const auto local = platform::localCalendarTime(static_cast<std::time_t>(seconds));
    if (!local)
        return {};
    char text[32] = {};
    std::strftime(text, sizeof text, "%y/%m/%d %H:%M:%S", &*local);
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
        showText(ui, strings::msg::IdNameTooShort);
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
            showText(ui, strings::msg::AutoLoginAlreadyRegistered);
            return AutoLoginStatus::Stopped;
        }
    }
    const int slot = freeSlot(*pages);
    if (slot == 0) {
        showText(ui, strings::msg::ThreePcsRegistered);
        return AutoLoginStatus::Stopped;
    }
    const int entry = m_entries.firstFree();
    if (entry == 0) {
        showText(ui, strings::msg::TenDrivesRegistered);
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
    const std::string pcName = computerName.substr(0, 15);
    AutoLoginPages original = *pages;
    auto s = slotOf(*pages, slot);
    s.clear();
    s.setPublicExponent(publicExponent);
    s.setModulus(modulus);
    s.setEncryptedPassword(encrypted);
    s.setPcName(pcName);
    s.setRegistrationTime(now);
    s.setRegistryEntry(static_cast<std::uint8_t>(entry));
    s.setUserName(autoLoginUserName(platform.host.userName()));

    // The drive's half first, this PC's half last: the registration is made once this PC
    // holds its half. Until then a failure takes the drive's half back, so that no slot
    // of the three stays taken by a registration nobody can use.
    const auto staleSlot = [&] {
        ui.showMessage(app::UiMessage { 0, {},
            "The drive may keep slot " + std::to_string(slot) + " of this unfinished registration of PC "
                + pcName + ". Delete PC " + pcName
                + " on the AutoLogin sheet (kxra autologin delete --pc NAME) to free it.",
            "Error", app::MessageIcon::Error });
    };
    bool idNameWritten = false;
    const auto undo = [&] {
        const bool slotBack = savePageRetried(m_flow.drive, static_cast<unsigned>(pageOfSlot(slot)),
                                  pageBytesOfSlot(original, slot))
            == 0;
        const bool nameBack = !idNameWritten || slot == 3
            || savePageRetried(m_flow.drive, drive::page::AutoLogin3, original.p13) == 0;
        if (!slotBack || !nameBack)
            staleSlot();
        return AutoLoginStatus::Stopped;
    };
    switch (savePageChecked(
        m_flow.drive, static_cast<unsigned>(pageOfSlot(slot)), pageBytesOfSlot(*pages, slot))) {
    case PageWrite::Written:
        break;
    case PageWrite::NotWritten:
        showSystemError(ui, "SDM_SavePage");
        return AutoLoginStatus::Stopped;
    case PageWrite::Unknown:
        showSystemError(ui, "SDM_SavePage");
        staleSlot();
        return AutoLoginStatus::Stopped;
    }

    drive::ConfigPage p13 {};
    if (loadPageRetried(m_flow.drive, drive::page::AutoLogin3, p13) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return undo();
    }
    const std::string idName = firstCharsWithin(idNameText, kAutoLoginIdNameMax, kAutoLoginIdNameMax);
    drive::HAP13(p13).setAutoLoginIdName(idName);
    idNameWritten = true;
    switch (savePageChecked(m_flow.drive, drive::page::AutoLogin3, p13)) {
    case PageWrite::Written:
        break;
    case PageWrite::NotWritten:
    case PageWrite::Unknown:
        showSystemError(ui, "SDM_SavePage");
        return undo();
    }

    maskWithComputerName(privateExponent, computerName);
    bool keptInVault = false;
    if (!m_entries.write(entry, privateExponent, idName, slot, now, &keptInVault)) {
        ui.showMessage(app::UiMessage { 0, {},
            "This PC's half of the registration could not be kept: the settings file cannot be "
            "written. The drive's half is taken back, so the drive's slot stays free.",
            "Error", app::MessageIcon::Error });
        // Whatever part of the entry the write left goes too, where the file still takes it.
        static_cast<void>(m_entries.clear(entry));
        return undo();
    }
    if (firstOnDrive != nullptr)
        *firstOnDrive = wasEmpty;
    if (!keptInVault)
        tellKeyInSettingsOnce();
    showText(ui, wasEmpty ? strings::msg::AutoLoginRegisteredFirst : strings::msg::AutoLoginRegistered);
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
    return savePage(drive::page::AutoLogin3, pages.p13);
}

AutoLoginStatus AutoLogin::deletePc(int slot, bool* idNameCleared)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    return deletePcChecked(slot, idNameCleared);
}

AutoLoginStatus AutoLogin::deletePcChecked(int slot, bool* idNameCleared)
{
    return deletePcSlotsChecked({ slot }, idNameCleared);
}

AutoLoginStatus AutoLogin::deletePcSlots(const std::vector<int>& slots, bool* idNameCleared)
{
    if (!checkIdentity())
        return AutoLoginStatus::Stopped;
    return deletePcSlotsChecked(slots, idNameCleared);
}

AutoLoginStatus AutoLogin::deletePcSlotsChecked(const std::vector<int>& slots, bool* idNameCleared)
{
    auto& ui = m_flow.ctx.ui;
    if (slots.empty() || std::any_of(slots.begin(), slots.end(), [](int slot) {
            return slot < 1 || slot > kAutoLoginSlotCount;
        })) {
        showInvalidEntry(ui);
        return AutoLoginStatus::Stopped;
    }
    auto pages = loadPages();
    if (!pages)
        return AutoLoginStatus::Stopped;
    const auto first = slotOf(*pages, slots.front());
    if (!first.inUse()) {
        showText(ui, strings::msg::NothingRegistered);
        return AutoLoginStatus::Stopped;
    }
    // One question for all the slots of the PC named.
    if (!ui.askYesNo(app::UiMessage { strings::msg::DeleteQuestion, { first.pcName() }, {}, {},
            app::MessageIcon::Exclamation, app::DefaultAnswer::No }))
        return AutoLoginStatus::Declined;
    bool entriesCleared = true;
    for (const int slot : slots) {
        auto s = slotOf(*pages, slot);
        if (!s.inUse())
            continue;
        const int entry = s.registryEntry();
        const std::uint32_t time = s.registrationTime();
        s.clear();
        if (!savePage(pageOfSlot(slot), pageBytesOfSlot(*pages, slot)))
            return AutoLoginStatus::Stopped;
        if (entryMatches(m_entries, entry, time) && !m_entries.clear(entry))
            entriesCleared = false;
    }

    auto again = loadPages();
    if (!again)
        return AutoLoginStatus::Stopped;
    const bool cleared = clearIdNameWhenEmpty(*again);
    if (idNameCleared != nullptr)
        *idNameCleared = cleared;
    // This PC's half of the registration must not stay behind unsaid.
    if (!entriesCleared) {
        showSettingsNotWritten(ui);
        return AutoLoginStatus::Stopped;
    }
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
        showText(ui, strings::msg::NothingRegistered);
        return AutoLoginStatus::Stopped;
    }
    if (!ui.askYesNo(app::UiMessage { strings::msg::DeleteQuestion, { entry.usbName }, {}, {},
            app::MessageIcon::Exclamation, app::DefaultAnswer::No }))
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
    const bool entryCleared = m_entries.clear(n);
    // A page 13 that could not be saved was told; the deletion stands.
    if (auto again = loadPages())
        static_cast<void>(clearIdNameWhenEmpty(*again));
    if (!entryCleared) {
        showSettingsNotWritten(ui);
        return AutoLoginStatus::Stopped;
    }
    return AutoLoginStatus::Done;
}

bool AutoLogin::removeDriveRegistrations()
{
    auto pages = loadPages();
    if (!pages)
        return false;
    bool entriesCleared = true;
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(*pages, slot);
        if (s.inUse() && entryMatches(m_entries, s.registryEntry(), s.registrationTime())
            && !m_entries.clear(s.registryEntry()))
            entriesCleared = false;
    }
    if (!entriesCleared)
        showSettingsNotWritten(m_flow.ctx.ui);
    pages->p12.fill(0);
    drive::HAP13 hap13(pages->p13);
    hap13.thirdSlot().clear();
    hap13.setAutoLoginIdName({});
    // Both writes are made even when the first fails.
    const bool first = savePage(drive::page::AutoLogin12, pages->p12);
    const bool second = savePage(drive::page::AutoLogin3, pages->p13);
    return entriesCleared && first && second;
}

std::optional<PasswordBlock> AutoLogin::decryptPassword(AutoLoginPages& pages, AutoLoginMiss* miss)
{
    auto& ui = m_flow.ctx.ui;
    if (!settingsPrivate())
        return std::nullopt;
    // A password is only handed on when page 1 takes it: a slot left behind by a change
    // made elsewhere, or a key that no longer fits this PC, never costs a counted failure.
    drive::ConfigPage p1 {};
    if (m_flow.drive.loadPage(drive::page::UserPassword, p1) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return std::nullopt;
    }
    const drive::HAP1 hap1(p1);
    const std::string computerName = m_flow.ctx.platform.host.computerName();
    for (int slot = 1; slot <= kAutoLoginSlotCount; ++slot) {
        const auto s = slotOf(pages, slot);
        if (!s.inUse() || !entryMatches(m_entries, s.registryEntry(), s.registrationTime()))
            continue;
        // This PC's registration, made under another computer name: the mask no longer fits.
        if (miss != nullptr && s.pcName() != computerName.substr(0, 15)) {
            miss->renamedFrom = s.pcName();
            miss->renamedTo = computerName.substr(0, 15);
        }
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
        // The password block is at most 16 characters and zeros up to byte 63.
        const std::uint8_t* begin = plain.data();
        const std::uint8_t* last = begin + plain.size();
        const std::uint8_t* end = std::find(begin, last, std::uint8_t { 0 });
        const auto length = static_cast<std::size_t>(end - begin);
        if (length > kPasswordChars || !std::all_of(end, last, [](std::uint8_t b) { return b == 0; }))
            continue;
        PasswordBlock password
            = PasswordBlock::fromBytes(std::span<const std::uint8_t>(plain.data(), length));
        WipedNumber64 verifier;
        if (expModRev(passwordNumber(password).bytes(), hap1.publicExponent(), hap1.modulus(),
                verifier.bytes(), m_flow.ctx.drive.driveFound())
                != 0
            || !std::equal(verifier.data(), verifier.data() + verifier.size(), hap1.verifier().begin())) {
            if (miss != nullptr)
                miss->stalePassword = true;
            password.clear();
            continue;
        }
        return password;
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
    ui.setControlText(control::Status, formatText(strings::msg::ExecuteAutoLoginStatus));
    if (waitForCancel)
        waitForCancel();
    drive::ConfigPage p3 {};
    if (flow.drive.loadPage(drive::page::State, p3) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return TryAutoLoginResult::PagesFailed;
    }
    if (drive::HAP3(p3).isLocked()) {
        showText(ui, strings::msg::LockedByFailures, {}, formatText(strings::msg::LockedCaption));
        ui.setControlText(control::Status, "");
        return TryAutoLoginResult::NoPassword;
    }
    if (!state.AutoLoginCancelled.load()) {
        AutoLoginMiss miss;
        if (auto password = autoLogin.decryptPassword(*pages, &miss)) {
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
        tellAutoLoginMiss(ui, miss);
    }
    ui.setControlText(control::Status, "");
    return TryAutoLoginResult::NoPassword;
}

} // namespace kxra::flows
