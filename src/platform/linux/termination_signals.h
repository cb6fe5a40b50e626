#pragma once

// SIGTERM, SIGHUP and SIGINT on Qt's event loop: the handler only writes the signal's
// number into a pipe (the self-pipe), a socket notifier reads it in the loop. The
// previous handlers come back when the object is destroyed. One instance at a time.

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

namespace kxra::platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    bool active() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous[3] {};
};

} // namespace kxra::platform
