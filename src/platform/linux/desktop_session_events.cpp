#include "platform/linux/desktop_session_events.h"

namespace kxra::platform {

DesktopSessionEvents::DesktopSessionEvents(QObject* parent)
    : SessionEvents(parent)
{
}

DesktopSessionEvents::~DesktopSessionEvents() = default;

void DesktopSessionEvents::start(std::vector<std::string>& notes)
{
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::received, this,
        [this](int) { emit endRequested(EndReason::Terminated); });
    if (!m_signals->active())
        notes.push_back("termination signals cannot be watched");

    m_logind = std::make_unique<LogindWatch>(QDBusConnection::systemBus());
    connect(m_logind.get(), &LogindWatch::endRequested, this, &SessionEvents::endRequested);
    QString error;
    m_logindAnswers = m_logind->start(&error);
    if (!m_logindAnswers)
        notes.push_back("session lock, logout and sleep are not watched: " + error.toStdString());

    m_screenSaver = std::make_unique<ScreenSaverWatch>(QDBusConnection::sessionBus());
    connect(m_screenSaver.get(), &ScreenSaverWatch::endRequested, this, &SessionEvents::endRequested);
    if (!m_screenSaver->start())
        notes.push_back("the screen saver is not watched: no session bus");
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
