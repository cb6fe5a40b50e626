#include "flows/password/admission.h"

#include "antivirus/version_text.h"
#include "app/host_utilities.h"
#include "app/models.h"
#include "app/os_version.h"
#include "drive/hap_pages.h"
#include "flows/autologin/autologin.h"
#include "flows/control_ids.h"
#include "flows/flow_messages.h"
#include "flows/password/admission_checks.h"
#include "flows/password/policy_text.h"
#include "flows/password/unlock.h"
#include "strings/message_ids.h"

#include <algorithm>

namespace kxra::flows {

namespace {

template <std::size_t N>
bool allZero(const std::array<std::uint8_t, N>& bytes, std::size_t from, std::size_t count)
{
    return std::all_of(
        bytes.begin() + from, bytes.begin() + from + count, [](std::uint8_t b) { return b == 0; });
}

void fatalSystemArea(app::UiPort& ui, const char* what)
{
    showText(ui, strings::msg::SystemAreaFatal, { what }, "Error", app::MessageIcon::Exclamation);
}

// Pages 1, 2 and 5: the facts of the program state and the dialog. False when a page
// could not be read (the message was shown).
bool readPasswordPages(PasswordFlow& flow)
{
    auto& state = flow.ctx.state;
    drive::ConfigPage p1 {}, p2 {}, p5 {};
    if (flow.drive.loadPage(1, p1) != 0 || flow.drive.loadPage(2, p2) != 0
        || flow.drive.loadPage(5, p5) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return false;
    }
    const drive::HAP1 hap1(p1);
    state.NoPasswordRegistered = !hap1.hasPassword();
    flow.facts.StoredHint = hap1.hint();
    state.FirstUseState = hap1.firstUseState();
    const drive::HAP2 hap2(p2);
    const auto idName = hap2.idNameBytes();
    std::copy(idName.begin(), idName.end(), state.IdName.begin());
    state.AdmittedIdentity = hap2.identity();
    state.UserModeDrive = !hap2.hasAdminKey();
    flow.facts.HintDisabled = drive::HAP5(p5).hintHidden();
    return true;
}

// The operation log's header on a drive whose log was never set up.
void prepareLogHeader(PasswordFlow& flow)
{
    drive::ConfigPage p7 {};
    if (flow.drive.loadPage(7, p7) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return;
    }
    drive::HAP7 hap7(p7);
    if (hap7.formatByte() != 0)
        return;
    // An empty ring in use: newest and oldest at page 7 record 0; the running count
    // of records written stays as it is.
    hap7.setFormatByte(1);
    hap7.setNewest({ drive::page::LogFirst, 0 });
    hap7.setOldest({ drive::page::LogFirst, 0 });
    hap7.setRecordCount(0);
    if (flow.drive.savePage(7, p7) != 0)
        showSystemError(flow.ctx.ui, "SDM_SavePage");
}

void setCaptions(PasswordFlow& flow)
{
    auto& ui = flow.ctx.ui;
    ui.setControlText(control::UserFormat,
        formatText(flow.ctx.state.UserModeDrive ? strings::msg::FullFormatCaption
                                                : strings::msg::UserFormatCaption));
    ui.setControlText(control::AutoRun, formatText(strings::msg::AutoRunSettingCaption));
    ui.setControlText(control::Option, formatText(strings::msg::OptionCaption));
    ui.setControlText(control::AutoLoginSetup, formatText(strings::msg::AutoLoginSetupCaption));
    const auto route = flow.ctx.state.Device.bHid;
    if (route == app::AccessPath::DriveLetter || route == app::AccessPath::Hid) {
        ui.setControlText(control::RemoveSafely, formatText(strings::msg::RemoveSafelyCaption));
        ui.setControlVisible(control::RemoveSafely, true);
        ui.setControlEnabled(control::RemoveSafely, flow.ctx.state.UsbDrive.usbDevNode() != 0);
    }
    ui.setControlText(control::Status, "");
}

// Pages 3 and 4 set up by the tool at the first admission, the write protection of
// the management unit and the consistency fixes. Stopped / Ended, or Done.
FlowResult settlePage3(PasswordFlow& flow, drive::ConfigPage& p3, drive::ConfigPage& p4)
{
    auto& ui = flow.ctx.ui;
    if (flow.drive.loadPage(3, p3) != 0 || flow.drive.loadPage(4, p4) != 0) {
        showSystemError(ui, "SDM_LoadPage");
        return FlowResult::stopped();
    }
    drive::HAP3 hap3(p3);
    if (hap3.autoLoginAllowedByte() == 0) {
        hap3.setFailureLimit(10);
        hap3.setAntivirusChoiceLocked(true);
        hap3.setAutoLoginAllowed(true);
        if (flow.drive.savePage(3, p3) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return endProcess(flow, -1);
        }
        drive::HAP4 hap4(p4);
        hap4.setMinLength(4);
        hap4.setCaseSensitive(true);
        if (flow.drive.savePage(4, p4) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return endProcess(flow, -1);
        }
    }
    if (hap3.managementProtectMirror() == 0) {
        // Its result does not stop the admission: the page read next shows what it did.
        static_cast<void>(flow.drive.lockPublic(true));
        // SDM_LockPublic keeps byte 6 itself: take the page as it is now.
        drive::ConfigPage fresh {};
        if (flow.drive.loadPage(3, fresh) == 0)
            p3 = fresh;
    }
    // Clears one setting that contradicts another and saves the page.
    auto fix = [&](auto clear) -> bool {
        clear();
        if (flow.drive.savePage(3, p3) != 0) {
            showSystemError(ui, "SDM_SavePage");
            return false;
        }
        return true;
    };
    const bool pinBase = hap3.pinBase() != 0;
    if (pinBase && hap3.formatAtFailureLimit() && !fix([&] { hap3.setFormatAtFailureLimit(false); }))
        return FlowResult::stopped();
    if (!pinBase && hap3.recoveryFileAllowed() && !fix([&] { hap3.setRecoveryFileAllowed(false); }))
        return FlowResult::stopped();
    if (hap3.passwordChangeForbidden() && hap3.passwordValidityDays() != 0
        && !fix([&] { hap3.setPasswordValidityDays(0); }))
        return FlowResult::stopped();
    return FlowResult::done();
}

// The antivirus model test and the forbidden systems; Ended when this system is forbidden.
FlowResult antivirusModel(PasswordFlow& flow, const drive::ConfigPage& p3, std::uint32_t osBit)
{
    auto& state = flow.ctx.state;
    std::uint16_t vendorId = 0, productId = 0;
    if (flow.drive.getVidPid(vendorId, productId) != 0 || vendorId != app::KestrelVendorId)
        return FlowResult::done();
    const app::DriveModel* model = app::findModelByProductId(productId);
    if (model == nullptr || !model->antivirus)
        return FlowResult::done();
    state.AntivirusModel = true;
    state.AntivirusV3 = model->antivirusV3;
    const drive::ReadView<drive::HAP3> page3(p3);
    const drive::HAP3& hap3 = *page3;
    if (osBit != 0 && (hap3.forbiddenOsMask() & osBit) != 0) {
        showText(flow.ctx.ui, strings::msg::OsNotPermitted, {}, "", app::MessageIcon::Error);
        return endProcess(flow, -1);
    }
    // A system without a version bit (every Linux host) keeps the box hidden; the start
    // after the unlock then follows the administrator's choice in page 3 byte 18.
    flow.facts.AntivirusBoxChecked = hap3.antivirusOffChoice() != 0;
    if (osBit > 3) {
        flow.facts.AntivirusBoxEnabled = hap3.antivirusChoiceLockedByte() == 0;
        flow.ctx.ui.setControlEnabled(control::AntivirusOff, flow.facts.AntivirusBoxEnabled);
    }
    NoteManageMountPoint(flow);
    antivirus::BuildAntivirusVersionText(flow.ctx.ui, state.ManageMountPoint, state.AntivirusVersionText);
    return FlowResult::done();
}

} // namespace

int CheckModeWithRetries(PasswordFlow& flow, bool lowSpeed)
{
    bool inMode = false;
    int result = flow.drive.checkMode(7, true, lowSpeed, inMode);
    if (result != 0 && flow.ctx.state.Device.bHid == app::AccessPath::Hid) {
        for (int attempt = 0; attempt < 5 && result != 0; ++attempt) {
            app::WaitWithTimer(flow.ctx.state, flow.ctx.platform.clock, 3000);
            result = flow.drive.checkMode(7, true, lowSpeed, inMode);
        }
    }
    if (result != 0 || !inMode) {
        fatalSystemArea(flow.ctx.ui, "DevCheckMode");
        return -1;
    }
    return 0;
}

AdmissionResult StartupSequence(PasswordFlow& flow, const AdmissionOptions& options)
{
    auto& ui = flow.ctx.ui;
    auto& state = flow.ctx.state;
    auto ended = [](FlowResult r) { return AdmissionResult { r, Layout::Starting }; };
    flow.facts = DialogFacts {};
    flow.facts.Title = formatText(strings::msg::DialogTitle);
    ui.setControlText(control::Title, flow.facts.Title);
    ui.setControlText(control::Status, formatText(strings::msg::StartingStatus));

    if (options.discover && !options.discover())
        return ended({ FlowStatus::Ended, -1 });
    if (CheckModeWithRetries(flow, options.lowSpeed) != 0)
        return ended(endProcess(flow, -1));
    if (flow.drive.checkAcceptedDrive(ui) != 1)
        return ended(endProcess(flow, -1));

    FlowResult end;
    const int structure = StructualCheck(flow, end);
    if (end.status == FlowStatus::Ended)
        return ended(end);
    if (structure == 255)
        fatalSystemArea(ui, "StructualCheck");

    if (!readPasswordPages(flow))
        return ended(endProcess(flow, -1));
    // Admission compares later pages with what it has just read.
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return ended(endProcess(flow, -1));
    prepareLogHeader(flow);
    setCaptions(flow);
    if (CheckToolVersion(flow) != 0)
        return ended(endProcess(flow, 0));

    drive::ConfigPage p3 {}, p4 {};
    const FlowResult settled = settlePage3(flow, p3, p4);
    if (settled.status != FlowStatus::Done)
        return ended(settled);

    const PasswordPolicy policy = PasswordPolicy::fromPage4(p4);
    state.CaseSensitive = policy.CaseSensitive;
    flow.facts.CaseText = caseText(policy);
    flow.facts.PolicyText = policyText(policy);
    ui.setControlText(control::Cancel, formatText(strings::msg::CancelCaption));
    ui.setControlText(control::ChangeButton, formatText(strings::msg::ChangePasswordCaption));
    ui.setControlText(control::AntivirusOff, formatText(strings::msg::DisableAntivirusCaption));

    const FlowResult antivirus = antivirusModel(
        flow, p3, options.osBit ? *options.osBit : app::OsBit(app::hostRecord(flow.ctx.platform.host)));
    if (antivirus.status == FlowStatus::Ended)
        return ended(antivirus);

    if (CheckAllowedPc(flow) == -1) {
        showText(ui, strings::msg::PcNotAllowed);
        return ended(endProcess(flow, 0));
    }
    CheckExpiry(flow, end);
    if (end.status == FlowStatus::Ended)
        return ended(end);

    const Layout layout = ChooseLayout(state, flow.facts.PasswordExpired);
    if (layout == Layout::Unlock && options.tryAutoLogin && drive::HAP3(p3).autoLoginAllowed()) {
        ui.setControlVisible(control::AutoLoginSetup, true);
        ui.setControlEnabled(control::AutoLoginSetup, true);
        AutoLoginEntries entries(flow.ctx.platform.settings);
        if (TryAutoLogin(flow, entries, options.waitForAutoLoginCancel)
            == TryAutoLoginResult::PasswordPlaced) {
            flow.facts.layout = Layout::Unlock;
            return { FlowResult::done(), Layout::Unlock, true };
        }
    }
    // The notice comes before the layout that it announces.
    const bool expiredRegistration = layout == Layout::Register && !state.NoPasswordRegistered
        && state.FirstUseState == drive::first_use::MustRegister && flow.facts.PasswordExpired;
    if (options.showFirstUseNotice && (layout == Layout::Change || expiredRegistration))
        options.showFirstUseNotice(flow.facts.PasswordExpired);
    ShowLayout(flow, layout, p3);
    state.SessionReady = true;
    return { FlowResult::done(), layout };
}

} // namespace kxra::flows
