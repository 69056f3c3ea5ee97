#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// The one background thread of the process that runs database work. Jobs run one at a time, in the
// order they were issued, from any number of callers. `run` hands back a task that resumes in the
// thread that awaits it (the UI thread); an exception thrown by the job is rethrown there.
// Jobs must not touch objects that the awaiting thread may change meanwhile: pass them values.
class DbWorker final
{
public:
    static DbWorker& instance();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    template<typename Job>
    QCoro::Task<std::invoke_result_t<Job&>> run(Job job)
    {
        using Result = std::invoke_result_t<Job&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    promise->addResult(job());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        if constexpr (std::is_void_v<Result>)
            co_await future;
        else
            co_return co_await future;
    }

    // Queues a job whose outcome nobody waits for; it must not throw.
    void post(std::function<void()> job);

    bool isWorkerThread() const;

    // Runs the queued jobs to their end and stops the thread. Jobs posted afterwards run at once in
    // the posting thread, so late clean-up (at process exit) still happens. Called when the
    // application object goes away.
    void stop();

private:
    DbWorker();
    ~DbWorker() = default;
    void _loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};
