#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to completion in a nested event loop and returns its result. Unlike QCoro::waitFor,
// an exception thrown by the task is rethrown here instead of leaving the loop running forever.
namespace run_task_detail {

template<typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr& error)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace run_task_detail

template<typename T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(run_task_detail::capture(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(run_task_detail::capture(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
