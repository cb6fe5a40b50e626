#include "ui/common/flow_worker.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kxra::ui {

void onGuiThread(QObject* context, const std::function<void()>& call)
{
    if (QThread::currentThread() == context->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(
        context, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

FlowWorker::FlowWorker(QObject* parent)
    : QObject(parent)
{
}

FlowWorker::~FlowWorker()
{
    waitWhileDispatching();
}

bool FlowWorker::start(std::function<void()> job)
{
    if (running())
        return false;
    if (m_thread)
        m_thread->wait();
    m_thread.reset(QThread::create(std::move(job)));
    connect(m_thread.get(), &QThread::finished, this, &FlowWorker::finished, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

bool FlowWorker::running() const
{
    return m_thread && m_thread->isRunning();
}

void FlowWorker::waitWhileDispatching()
{
    if (!m_thread)
        return;
    while (!m_thread->wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace kxra::ui
