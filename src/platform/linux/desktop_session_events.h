#pragma once

// The session events of a Linux desktop: systemd-logind on the system bus, the screen
// saver on the session bus, SIGTERM / SIGHUP / SIGINT, all on Qt's event loop.

#include "platform/linux/logind_watch.h"
#include "platform/linux/screensaver_watch.h"
#include "platform/linux/termination_signals.h"
#include "platform/session_events.h"

#include <memory>

namespace kxra::platform {

class DesktopSessionEvents : public SessionEvents {
public:
    DesktopSessionEvents();
    ~DesktopSessionEvents() override;
    void start(EndHandler onEnd, std::vector<std::string>& notes) override;
    void stop() override;
    void releaseSleepInhibitor() override;
    std::optional<bool> sessionLocked() const override;
    bool holdsSleepInhibitor() const;

private:
    void deliver(EndReason reason);
    EndHandler m_onEnd;
    std::unique_ptr<LogindWatch> m_logind;
    std::unique_ptr<ScreenSaverWatch> m_screenSaver;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_logindAnswers = false;
};

} // namespace kxra::platform
