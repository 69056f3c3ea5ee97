#pragma once

#include <QObject>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// The one background thread of the process that runs database work. Jobs run one at a time, in the
// order they were issued, from any number of callers. `co_await DbWorker::instance().run(job)`
// resumes in the thread that awaits (the UI thread, which must run an event loop) with the job's
// result; an exception thrown by the job is rethrown there. Jobs must not touch objects that the
// awaiting thread may change meanwhile: hand them values.
//
// Name the job before awaiting: GCC 12 destroys a lambda written inside a co_await expression twice.
//     auto job = [values] { ... };
//     co_await DbWorker::instance().run(std::move(job));
class DbWorker final
{
public:
    static DbWorker& instance();
    DbWorker(const DbWorker&) = delete;
    DbWorker& operator=(const DbWorker&) = delete;

    template<typename Job> class Awaiter;

    template<typename Job> Awaiter<Job> run(Job job) { return Awaiter<Job>(*this, std::move(job)); }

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
    // Hands the coroutine back to the thread that is waiting for it.
    static void _resumeIn(QObject* context, std::coroutine_handle<> waiter);
    // An object living in the calling thread, to deliver resumptions to.
    static QObject* _contextOfCurrentThread();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

template<typename Job> class DbWorker::Awaiter
{
public:
    using Result = std::invoke_result_t<Job&>;

    Awaiter(DbWorker& worker, Job job)
        : _worker(worker)
        , _job(std::move(job))
        , _outcome(std::make_shared<Outcome>())
    { }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        QObject* context = _contextOfCurrentThread();
        _worker.post([job = std::move(_job), outcome = _outcome, context, waiter]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    job();
                } else {
                    outcome->value.emplace(job());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            _resumeIn(context, waiter);
        });
    }

    Result await_resume()
    {
        if (_outcome->error)
            std::rethrow_exception(_outcome->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*_outcome->value);
    }

private:
    struct VoidOutcome
    {
        std::exception_ptr error;
    };
    struct ValueOutcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    using Outcome = std::conditional_t<std::is_void_v<Result>, VoidOutcome, ValueOutcome>;

    DbWorker& _worker;
    Job _job;
    std::shared_ptr<Outcome> _outcome;
};
