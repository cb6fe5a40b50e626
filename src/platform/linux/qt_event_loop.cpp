#include "platform/linux/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace kxra::platform {

namespace {

// The callback lives in the connection, which Qt keeps alive while it runs: a callback
// may drop its own registration (a timer started again from its own timeout, a watch
// ended from its own handler) and still finish.
class TimerRegistration : public EventLoop::Registration {
public:
    TimerRegistration(unsigned ms, std::function<void()> onTimeout)
    {
        m_timer.setSingleShot(true);
        QObject::connect(
            &m_timer, &QTimer::timeout, &m_timer, [onTimeout = std::move(onTimeout)] { onTimeout(); });
        m_timer.start(static_cast<int>(ms));
    }

private:
    QTimer m_timer;
};

class WatchRegistration : public EventLoop::Registration {
public:
    WatchRegistration(WaitHandle handle, std::function<void()> onReady)
        : m_notifier(static_cast<qintptr>(handle.native), QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
            [onReady = std::move(onReady)] { onReady(); });
    }

private:
    QSocketNotifier m_notifier;
};

} // namespace

QtEventLoop::QtEventLoop() = default;
QtEventLoop::~QtEventLoop() = default;

std::unique_ptr<EventLoop::Registration> QtEventLoop::startTimer(unsigned ms, std::function<void()> onTimeout)
{
    return std::make_unique<TimerRegistration>(ms, std::move(onTimeout));
}

std::unique_ptr<EventLoop::Registration> QtEventLoop::watch(WaitHandle handle, std::function<void()> onReady)
{
    if (!handle.valid())
        return nullptr;
    return std::make_unique<WatchRegistration>(handle, std::move(onReady));
}

int QtEventLoop::run()
{
    if (QCoreApplication::instance() == nullptr)
        return -1;
    QEventLoop loop;
    m_running.push_back(&loop);
    const int code = loop.exec();
    m_running.pop_back();
    return code;
}

void QtEventLoop::quit(int code)
{
    if (!m_running.empty())
        m_running.back()->exit(code);
}

} // namespace kxra::platform
