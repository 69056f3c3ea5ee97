#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class Store;

// Which records of the current record set have a second version from a sync engine waiting for the
// user's choice, for the window's notice and the marks on cards. Filled by refresh(), which reads
// the names in the kind folders on the database worker. UI thread only.
class PendingConflicts final : public QObject
{
    Q_OBJECT

public:
    static PendingConflicts& instance();

    // How many records have at least one conflict copy.
    int count() const { return int(_records.size()); }
    bool has(const QString& kind, const QString& id) const;

    // Reads the names again. Overlapping refreshes are fine: only the latest one fills the set.
    QCoro::Task<void> refresh(std::shared_ptr<Store> store);
    // Forgets every record (another record set is opened).
    void clear();

signals:
    void changed();

private:
    void _set(QSet<QString> records);

    QSet<QString> _records;
    quint64 _generation = 0;
};
