#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

#include <chrono>
#include <future>

// Runs `work` on another thread while this thread's event loop runs, so that a blocking client
// there can talk to a server here; yields what `work` yields. `work` must end by itself (its
// waits have time limits).
template<typename Work> auto whileServing(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

// Sends the bytes to the server of that name from another thread, as a later start would, and
// yields the lines it answered (without "\n") until it closed the connection.
QList<QByteArray> converseWithInstance(const QString& serverName, const QByteArray& bytes);
