#include "core/util/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freed_memory {

void shareHeapsBetweenThreads()
{
#if defined(__GLIBC__)
    // One chosen in the environment stands.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}

void returnNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnSoon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        if (!QCoreApplication::instance())
            return;
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        // Off the UI thread: on a heap of many small blocks it takes tens of milliseconds.
        QObject::connect(timer, &QTimer::timeout, timer, [] { QThreadPool::globalInstance()->start(&returnNow); });
    }
    timer->start();
}

} // namespace freed_memory
