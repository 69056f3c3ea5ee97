#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <memory>

class Store;

// Which of an import's record ids the index holds, asked for many ids at once, so that an item whose
// record does not exist yet costs no round trip of its own to the database worker. One object per
// import run. UI thread.
class RecordPresence final
{
public:
    // Items whose records are looked up together.
    static constexpr qsizetype kBatchSize = 256;

    explicit RecordPresence(std::shared_ptr<Store> store);

    // The ids of the items of the batch that starts at `first`.
    template<typename Items, typename IdOf> static QStringList idsOfBatch(const Items& items, qsizetype first, IdOf idOf)
    {
        QStringList ids;
        for (qsizetype i = first; i < std::min(first + kBatchSize, qsizetype(items.size())); ++i)
            ids.append(idOf(items[i]));
        return ids;
    }

    // Asks the index which of the ids it holds, active or archived (the archived ids of the whole
    // record set are read once per run). Should the question fail, every id may exist, so each item
    // asks for itself and fails on its own if the store does.
    QCoro::Task<void> lookUp(QStringList ids);
    // False only for an id that the last look-up found absent and that was not marked written since:
    // its record need not be read. True for any id never looked up.
    bool mayExist(const QString& id) const;
    // The run wrote this record itself, after the look-up.
    void markWritten(const QString& id);

private:
    std::shared_ptr<Store> _store;
    bool _archivedLoaded = false;
    QSet<QString> _archived;
    QSet<QString> _absent;
};
