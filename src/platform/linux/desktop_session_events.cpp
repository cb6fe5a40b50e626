#include "platform/linux/desktop_session_events.h"

namespace kxra::platform {

DesktopSessionEvents::DesktopSessionEvents() = default;

DesktopSessionEvents::~DesktopSessionEvents() = default;

void DesktopSessionEvents::start(EndHandler onEnd, std::vector<std::string>& notes)
{
    m_onEnd = std::move(onEnd);
    m_signals = std::make_unique<TerminationSignals>();
    QObject::connect(m_signals.get(), &TerminationSignals::received, m_signals.get(),
        [this](int) { deliver(EndReason::Terminated); });
    if (!m_signals->active())
        notes.push_back("termination signals cannot be watched");

    m_logind = std::make_unique<LogindWatch>(QDBusConnection::systemBus());
    QObject::connect(m_logind.get(), &LogindWatch::endRequested, m_logind.get(),
        [this](EndReason reason) { deliver(reason); });
    QString error;
    m_logindAnswers = m_logind->start(&error);
    if (!m_logindAnswers)
        notes.push_back("session lock, logout and sleep are not watched: " + error.toStdString());

    m_screenSaver = std::make_unique<ScreenSaverWatch>(QDBusConnection::sessionBus());
    QObject::connect(m_screenSaver.get(), &ScreenSaverWatch::endRequested, m_screenSaver.get(),
        [this](EndReason reason) { deliver(reason); });
    if (!m_screenSaver->start())
        notes.push_back("the screen saver is not watched: no session bus");
}

void DesktopSessionEvents::stop()
{
    m_onEnd = nullptr;
    m_screenSaver.reset();
    m_logind.reset();
    m_signals.reset();
}

void DesktopSessionEvents::deliver(EndReason reason)
{
    if (m_onEnd)
        m_onEnd(reason);
}

void DesktopSessionEvents::releaseSleepInhibitor()
{
    if (m_logind)
        m_logind->releaseSleepInhibitor();
}

std::optional<bool> DesktopSessionEvents::sessionLocked() const
{
    if (!m_logindAnswers)
        return std::nullopt;
    return m_logind->locked();
}

bool DesktopSessionEvents::holdsSleepInhibitor() const
{
    return m_logind && m_logind->holdsSleepInhibitor();
}

} // namespace kxra::platform
