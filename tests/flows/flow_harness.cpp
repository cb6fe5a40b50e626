#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "drive/operation_log_ring.h"
#include "support_drive/real_time_processes.h"
#include "vdrive/drive_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace kxra::test {

namespace {

template <typename Change> int editState(VirtualDriveFixture& drive, Change change)
{
    const vdrive::DrivePaths paths = drive.paths();
    vdrive::DriveLock lock(paths);
    std::string error;
    auto state = vdrive::loadState(paths, &error);
    if (!state)
        return 255;
    if (state->busFolder.empty())
        return 255; // unplugged: nothing answers
    const int result = change(*state);
    if (result == 0) {
        if (!vdrive::saveState(paths, *state, &error))
            return 255;
        vdrive::refreshBusEntry(paths, *state, &error);
    }
    return result;
}

} // namespace

// The presence inquiry and the eleven commands of the handshake come first.
constexpr std::uint64_t kPasswordCommand = 13;

int VirtualSessionOps::openPrivate(std::span<const std::uint8_t> password16)
{
    if (!faultAtOpen.empty())
        m_drive.armFault(std::exchange(faultAtOpen, {}), kPasswordCommand);
    const int result = m_library.openPrivate(password16);
    m_drive.clearFaults();
    return result;
}

int VirtualSessionOps::changePrivateAreaPassword(
    std::span<const std::uint8_t> old16, std::span<const std::uint8_t> new16)
{
    if (!faultAtChange.empty())
        m_drive.armFault(
            --changeFaults > 0 ? faultAtChange : std::exchange(faultAtChange, {}), kPasswordCommand);
    const int result = m_library.changePrivateAreaPassword(old16, new16);
    m_drive.clearFaults();
    return result;
}

// The presence inquiry comes first, then the page command.
constexpr std::uint64_t kPageCommand = 2;

int VirtualSessionOps::loadPage(unsigned page, drive::ConfigPage& out)
{
    if (page != failLoadOf)
        return m_library.loadPage(page, out);
    if (!keepFailing)
        failLoadOf = 0;
    m_drive.armFault("fail", kPageCommand);
    const int result = m_library.loadPage(page, out);
    m_drive.clearFaults();
    return result;
}

int VirtualSessionOps::savePage(unsigned page, const drive::ConfigPage& in)
{
    if (page != failSaveOf)
        return m_library.savePage(page, in);
    if (!keepFailing)
        failSaveOf = 0;
    m_drive.armFault("fail", kPageCommand);
    const int result = m_library.savePage(page, in);
    m_drive.clearFaults();
    return result;
}

flows::DriveStackOptions harnessStackOptions()
{
    static RealTimeProcesses processes;
    flows::DriveStackOptions options;
    options.formatProcesses = &processes;
    return options;
}

int VirtualSessionOps::resetUserDrive(const std::string& label)
{
    ++resets;
    return m_library.resetUserDrive(label);
}

FlowHarness::FlowHarness(vdrive::CreateOptions options)
    : drive(std::move(options))
{
    // What discovery finds on the scsi route.
    state.DriveFound = 1;
    state.Device = drive.manageUnit();
    state.UserDevPath = drive.userUnit().DevPath;
}

flows::AdmissionResult FlowHarness::admit(flows::AdmissionOptions options)
{
    try {
        return flows::StartupSequence(flow, options);
    } catch (const ProcessEnded& end) {
        return { { flows::FlowStatus::Ended, end.exitCode }, flows::Layout::Starting };
    }
}

flows::UnlockResult FlowHarness::unlock(const std::string& password, const std::string& row2,
    const std::string& row3, const std::string& row4, const std::string& row5)
{
    ui.type(1090, password);
    ui.type(1110, row2);
    ui.type(1087, row3);
    ui.type(1088, row4);
    ui.type(1089, row5);
    try {
        return flows::Unlock(flow, false);
    } catch (const ProcessEnded& end) {
        return { flows::UnlockOutcome::Ended, end.exitCode, 0 };
    }
}

drive::ConfigPage FlowHarness::page(unsigned number)
{
    drive::ConfigPage p {};
    EXPECT_EQ(ops.loadPage(number, p), 0) << "page " << number;
    return p;
}

void FlowHarness::editPage(unsigned number, const std::function<void(drive::ConfigPage&)>& change)
{
    drive::ConfigPage p = page(number);
    change(p);
    ASSERT_EQ(ops.savePage(number, p), 0) << "page " << number;
}

std::vector<int> FlowHarness::loggedEvents()
{
    drive::LogPages pages {};
    for (unsigned i = 0; i < drive::kLogPages; ++i)
        pages[i] = page(7 + i);
    std::vector<int> events;
    for (const auto& record : drive::logRecordsOldestFirst(pages))
        events.push_back(record.eventCode);
    return events;
}

bool FlowHarness::userAreaOpen()
{
    std::string error;
    auto state = vdrive::loadState(drive.paths(), &error);
    return state && state->areas[0].open;
}

std::array<std::uint8_t, 16> FlowHarness::userAreaPassword()
{
    std::string error;
    auto state = vdrive::loadState(drive.paths(), &error);
    return state ? state->areas[0].password : std::array<std::uint8_t, 16> {};
}

std::uint32_t daysFromClockStart(int days)
{
    return static_cast<std::uint32_t>(1767225600 + static_cast<long long>(days) * 86400);
}

} // namespace kxra::test
