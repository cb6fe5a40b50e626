#include "ui/win/win_monitor.h"

#include "drive/drive_identity.h"
#include "flows/autorun/autorun_guard.h"
#include "flows/flow_messages.h"
#include "flows/monitor/unit_monitor.h"
#include "flows/password/unlock.h"
#include "platform/log.h"
#include "strings/message_ids.h"

namespace kxra::ui::win {

namespace {

// The removed file in the box, as far as a box can carry it.
constexpr std::size_t kShownBytes = 2000;

class BoxAutorunNotice : public flows::AutorunNotice {
public:
    BoxAutorunNotice(app::UiPort& ui, std::string model)
        : m_ui(ui)
        , m_model(std::move(model))
    {
    }
    void show(const std::string& removedText) override
    {
        std::string text = flows::formatText(strings::msg::AutorunInfRemoved) + "\n\n"
            + removedText.substr(0, kShownBytes) + (removedText.size() > kShownBytes ? "\n..." : "") + "\n\n"
            + flows::formatText(strings::msg::AutorunInfVirusWarning);
        m_ui.showMessage(app::UiMessage { 0, {}, std::move(text),
            flows::formatText(strings::msg::AutorunInfChangedTitle, { m_model }),
            app::MessageIcon::Exclamation });
    }

private:
    app::UiPort& m_ui;
    std::string m_model;
};

} // namespace

int runUnitMonitor(flows::DriveStack& stack, WinUiPort& port)
{
    stack.state.clearTypedPassword();
    auto& context = stack.context;
    const auto& detail = stack.discovery.identityDetail();
    flows::MonitorTarget target;
    target.unitNode = flows::UserUnitNode(context.platform.devices, context.state);
    if (target.unitNode.empty())
        target.unitNode = detail.unitNode[0];
    target.usbDevicePath = detail.usbDevicePath;
    std::string model;
    drive::ModelName(stack.drive, stack.state.Device, model);

    BoxAutorunNotice notice(port, model);
    flows::UnitMonitor monitor(
        context, stack.ops, context.platform.session, context.platform.attributes, notice, target);
    std::vector<std::string> notes;
    if (monitor.start(notes) == flows::UnitMonitor::Start::SecondMonitor)
        return 0; // the unit stays open under the other monitor's watch
    for (const auto& note : notes)
        KXRA_WARN() << "monitor:" << note;
    if (monitor.finished())
        return 0;
    monitor.onEnded([&](int exitCode, platform::EndReason reason, const flows::CloseReport&) {
        KXRA_LOG() << "monitor ends:" << platform::endReasonText(reason);
        context.platform.loop.quit(exitCode);
    });
    return context.platform.loop.run();
}

} // namespace kxra::ui::win
