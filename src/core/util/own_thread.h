#pragma once

#include <QCoreApplication>
#include <QThread>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

// Awaiting it runs the work on a thread of its own and resumes the caller on the main thread once
// the work is done. The thread starts only after the caller waits for its end, so that end cannot be
// missed (a thread that finished between a check and the wait would leave the caller waiting).
class OnOwnThread final
{
public:
    explicit OnOwnThread(std::function<void()> work)
        : _work(std::move(work))
    { }
    OnOwnThread(const OnOwnThread&) = delete;
    OnOwnThread& operator=(const OnOwnThread&) = delete;
    OnOwnThread(OnOwnThread&&) = default;
    ~OnOwnThread()
    {
        if (_thread)
            _thread->wait();
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        _thread.reset(QThread::create(std::move(_work)));
        QObject::connect(
            _thread.get(), &QThread::finished, QCoreApplication::instance(), [caller] { caller.resume(); },
            Qt::QueuedConnection);
        _thread->start();
    }

    void await_resume()
    {
        // `finished` comes just before the thread's very end.
        _thread->wait();
    }

private:
    std::function<void()> _work;
    std::unique_ptr<QThread> _thread;
};
