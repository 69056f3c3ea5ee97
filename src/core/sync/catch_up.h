#pragma once

#include "core/store/index.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

// What a catch-up with the entry files found and did.
struct CatchUpReport
{
    // Records read again from files that were new or changed.
    QStringList indexed;
    // Records whose files are gone; their rows were removed.
    QStringList removed;
    // Records another Orlyth process changed or removed and indexed itself.
    QStringList changedElsewhere;
    // A comparison of the whole set after a change that named no file: another Orlyth process may
    // have changed records it cannot name.
    bool mayHaveChangedElsewhere = false;
    // One message per file that could not be read, naming it and saying why. Such a file is reported
    // once: it is read again only when it changes.
    QStringList problems;
    int unchangedFiles = 0;
    // Only named files were compared: a live record among them that another writer changed is in
    // indexed or changedElsewhere, and no other file was looked at.
    bool namedFilesOnly = false;

    bool changedAnything() const
    {
        return !indexed.isEmpty() || !removed.isEmpty() || !changedElsewhere.isEmpty() || mayHaveChangedElsewhere;
    }
};

// Brings an index up to date with the entry files other programs wrote, changed or removed since it
// last read them: new and changed files are indexed (row, links, tags, full text), rows of files that
// are gone are removed, files that cannot be read are left alone. Reads the changed files in the
// calling thread in batches, yielding between them, so a burst of thousands of files does not stop
// the event loop for long.
QCoro::Task<CatchUpReport> catchUpWithFiles(QString recordDirectory, IndexPtr index);
// The same for the named entry files only, which were just seen to change (see
// Index::compareNamedFiles).
QCoro::Task<CatchUpReport> catchUpWithNamedFiles(QString recordDirectory, IndexPtr index, QStringList filePaths,
                                                 Index::WrittenHere writtenHere);
