#pragma once

// A flow on a worker thread, as the password dialog runs its admission: the job runs
// on its own QThread; whatever it asks of the person goes through a port that calls
// onGuiThread (below), so widgets are only ever touched by the GUI thread. finished()
// arrives on the owner's thread when the job returned.

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace kxra::ui {

// Runs call on context's thread and waits for it; on that thread itself it runs at once.
// The caller must not hold the GUI thread in a plain wait meanwhile (see FlowWorker::waitWhileDispatching).
void onGuiThread(QObject* context, const std::function<void()>& call);

class FlowWorker : public QObject {
    Q_OBJECT
public:
    explicit FlowWorker(QObject* parent = nullptr);
    // Waits for a job still running (dispatching marshalled calls meanwhile).
    ~FlowWorker() override;

    // Starts job on a new thread; false when a job still runs.
    bool start(std::function<void()> job);
    bool running() const;

    // Waits until the job returned while this thread keeps running the calls the job
    // marshals to it, so a job blocked on the GUI thread cannot deadlock the wait.
    void waitWhileDispatching();

signals:
    void finished();

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace kxra::ui
