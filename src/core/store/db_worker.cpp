/*
 * Runs posted jobs one after another on a single thread and sends waiting coroutines back to their
 * own threads. The mutex guards the queue and the stop flag.
 */
#include "core/store/db_worker.h"

#include <QCoreApplication>
#include <QMetaObject>

DbWorker& DbWorker::instance()
{
    // Never destroyed: objects that die during static destruction may still post their clean-up.
    static DbWorker* const worker = [] {
        auto* created = new DbWorker();
        if (QCoreApplication::instance())
            qAddPostRoutine([] { DbWorker::instance().stop(); });
        return created;
    }();
    return *worker;
}

DbWorker::DbWorker()
    : _thread([this] { _loop(); })
{ }

void DbWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _jobs.push_back(std::move(job));
            _wake.notify_one();
            return;
        }
    }
    // Runs outside the lock, so the job may itself post.
    job();
}

bool DbWorker::isWorkerThread() const
{
    return std::this_thread::get_id() == _thread.get_id();
}

void DbWorker::stop()
{
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        _stopping = true;
        _wake.notify_one();
    }
    // A job that calls stop runs on the worker, and a thread cannot join itself.
    if (_thread.joinable() && !isWorkerThread())
        _thread.join();
}

void DbWorker::_loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // Stopping alone does not end the loop: queued jobs are taken first.
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

QObject* DbWorker::_contextOfCurrentThread()
{
    thread_local const std::unique_ptr<QObject> context = std::make_unique<QObject>();
    return context.get();
}

void DbWorker::_resumeIn(QObject* context, std::coroutine_handle<> waiter)
{
    // Queued delivery resumes the coroutine from its thread's event loop, not here on the worker.
    QMetaObject::invokeMethod(
        context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}
