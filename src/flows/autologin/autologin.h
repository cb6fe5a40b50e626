#pragma once

// AutoLogin: the drive keeps, in up to three slots of pages 12 and 13, the password
// encrypted with the public half of a key made at registration; this PC keeps the
// private half in its settings (autologin_entries.h). The registration and both
// deletions behind the AutoLogin sheet and `kxra autologin`, the slot decryption of
// the start-up attempt, and the removal done by the user format.

#include "drive/config_page.h"
#include "flows/autologin/autologin_entries.h"
#include "flows/password_block.h"
#include "flows/password_flow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxra::flows {

// The controls of the AutoLogin sheet: the property sheet's own buttons, page 0
// ("Registered PC") and page 1 ("Registered USB memory").
namespace autologin_control {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2; // "Back"
inline constexpr int ComputerName = 1074; // read-only
inline constexpr int IdName = 1077;
inline constexpr int Regist = 1078;
inline constexpr int DeletePc = 1079;
inline constexpr int PcList = 1081;
inline constexpr int DriveList = 1082;
inline constexpr int DeleteDrive = 1083;
inline constexpr int FeatureGroup = 1085;
inline constexpr int PcNameLabel = 1086;
inline constexpr int IdNameLabel = 1087;
inline constexpr int PcGroup = 1088;
inline constexpr int DriveGroup = 1090;
inline constexpr int RegistHint = 1091;
inline constexpr int DeletePcHint = 1092;
inline constexpr int DeleteDriveHint = 1093;
} // namespace autologin_control

inline constexpr int kAutoLoginSlotCount = 3;
inline constexpr std::size_t kAutoLoginIdNameMin = 4;
inline constexpr std::size_t kAutoLoginIdNameMax = 16;
// Set to 1 once the person was told that a key stays in the settings file.
inline constexpr const char* kAutoLoginNoticeSection = "autologin";
inline constexpr const char* kKeyInSettingsToldKey = "key_in_settings_told";

// A registered PC as the drive remembers it (one row of the first page).
struct AutoLoginPcRow {
    int slot = 0;
    std::string pcName;
    std::string userName;
    std::uint32_t time = 0;
};

// A registered drive as this PC remembers it (one row of the second page).
struct AutoLoginDriveRow {
    int entry = 0;
    std::string idName;
    long long time = 0;
};

// Pages 12 and 13 read together.
struct AutoLoginPages {
    drive::ConfigPage p12 {};
    drive::ConfigPage p13 {};
};

// What the sheet's first page shows when it becomes active.
struct AutoLoginPcPage {
    std::string computerName; // read-only edit 1074
    std::vector<AutoLoginPcRow> rows; // slot 3 first
    std::string idName; // "" while none is chosen: edit 1077 asks for one
};

enum class AutoLoginStatus {
    Done,
    Stopped, // after a message (a refusal, a failed page)
    Declined, // the person answered no
};

// Why the start-up attempt found no password in a registration of this PC.
struct AutoLoginMiss {
    std::string renamedFrom, renamedTo; // registered under another computer name
    bool stalePassword = false; // the key fits, the password is no longer the drive's
};

// "%y/%m/%d %H:%M:%S" in local time.
std::string autoLoginTimeText(long long seconds);

class AutoLogin {
public:
    AutoLogin(PasswordFlow& flow, AutoLoginEntries& entries)
        : m_flow(flow)
        , m_entries(entries)
    {
    }

    // Reads pages 12 and 13 (after "SYSTEM-ERROR: SDM_LoadPage": nothing).
    std::optional<AutoLoginPages> loadPages();
    // The first slot 1..3 not in use, 0 when all three are.
    [[nodiscard]] static int freeSlot(AutoLoginPages& pages);
    static bool anySlotInUse(AutoLoginPages& pages);

    // The registered PCs, slot 3 first; nothing after a message.
    std::optional<std::vector<AutoLoginPcRow>> registeredPcs();
    // The drive's ID name ("" while none is chosen); nothing after a message.
    std::optional<std::string> idName();
    // The drives this PC keeps a registration for, entry 1 first.
    std::vector<AutoLoginDriveRow> registeredDrives();

    // The sheet's first page: the identity check (when asked), this PC's names, the
    // registered PCs and the ID name. Nothing after a message.
    std::optional<AutoLoginPcPage> pcPage(bool identityCheck = true);
    // The sheet's second page: the identity check, then the drives of this PC.
    std::optional<std::vector<AutoLoginDriveRow>> drivePage();
    // Delete on either page with the list as the person left it: msg::NothingRegistered for an empty
    // list, msg::SelectPcName / msg::SelectIdName with no row selected, else deletePc / deleteDrive.
    AutoLoginStatus deleteSelectedPc(bool listEmpty, std::optional<int> slot, bool* idNameCleared = nullptr);
    AutoLoginStatus deleteSelectedDrive(bool listEmpty, std::optional<int> entry);

    // Registers this PC with the password just verified (state.TypedPassword) and the
    // ID name typed. Messages tell the outcome; firstOnDrive tells whether all three
    // slots were empty before.
    AutoLoginStatus registerThisPc(const std::string& idNameText, bool* firstOnDrive = nullptr);
    // Deletes the drive's slot after asking; the PC's entry too when its time matches.
    // idNameCleared tells that the last slot went.
    AutoLoginStatus deletePc(int slot, bool* idNameCleared = nullptr);
    // The same for several slots (every slot of one PC name) after one question.
    AutoLoginStatus deletePcSlots(const std::vector<int>& slots, bool* idNameCleared = nullptr);
    // Deletes this PC's entry after asking; the attached drive's slot too when it
    // belongs to the entry (the same time).
    AutoLoginStatus deleteDrive(int entry);
    // The user format's removal: every slot and the ID name, and this PC's entries of them.
    [[nodiscard]] bool removeDriveRegistrations();

    // The first slot (1, 2, 3) whose half on this PC gives back a password of at most
    // 16 characters that page 1's verifier takes; nothing when none does (a failed
    // decryption shows its message). miss tells why a registration of this PC gave none.
    std::optional<PasswordBlock> decryptPassword(AutoLoginPages& pages, AutoLoginMiss* miss = nullptr);

    // False, after saying so, when other people may read the settings file: no key is
    // written to it or taken from it then.
    [[nodiscard]] bool settingsPrivate();

private:
    [[nodiscard]] bool checkIdentity();
    [[nodiscard]] bool savePage(int number, const drive::ConfigPage& page);
    [[nodiscard]] bool clearIdNameWhenEmpty(AutoLoginPages& pages);
    AutoLoginStatus deletePcChecked(int slot, bool* idNameCleared);
    AutoLoginStatus deletePcSlotsChecked(const std::vector<int>& slots, bool* idNameCleared);
    AutoLoginStatus deleteDriveChecked(int entry);
    // Says once (remembered in the settings) that no Secret Service keeps the key.
    void tellKeyInSettingsOnce();

    PasswordFlow& m_flow;
    AutoLoginEntries& m_entries;
};

enum class TryAutoLoginResult {
    NoPassword, // nothing registered, cancelled, locked or no slot fitted: type it
    PasswordPlaced, // the password is in edit 1090; the unlock runs by itself
    PagesFailed, // a page could not be read (after its message)
};

// The start-up attempt of the unlock layout. waitForCancel shows "Cancel AutoLogin"
// for three seconds and returns when they are over (the button raises
// state.AutoLoginCancelled meanwhile); empty: no wait (kxra).
TryAutoLoginResult TryAutoLogin(
    PasswordFlow& flow, AutoLoginEntries& entries, const std::function<void()>& waitForCancel);

} // namespace kxra::flows
