#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

// Raised when a rebuild of the index is asked for while one is still running.
class IndexRebuildRunning : public std::runtime_error
{
public:
    IndexRebuildRunning()
        : std::runtime_error("The index is already being rebuilt")
    { }
};

// Rebuilds the current record set's index from its entry files, as "Build Index" does: brief
// messages at the bottom of messageTarget's window say when it has started and how many records
// it indexed. `started` is called once the new index is open and being filled. Yields the number
// of records indexed. A failure is logged at error level and passed on; while a rebuild is running
// another is refused with IndexRebuildRunning (a brief message, not an error).
QCoro::Task<int> rebuildCurrentIndex(QPointer<QWidget> messageTarget, std::function<void()> started = {});
