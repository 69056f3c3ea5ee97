#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/store/index_record.h"

#include <QFrame>
#include <QHash>
#include <QList>

class EmptyState;
class QPushButton;
class QTableWidget;

// The "Links" tab of every record card: the active records linked with the shown record in
// either direction, whatever the tags. Plain links ("Link") are added here through the record
// search dialog and removed here; links with other tags belong to the screens that made them.
// Reads the links again after each change of the shown record. UI thread only.
class LinksView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinksView)

public:
    explicit LinksView(KSRecordPtr record, QWidget* parent = nullptr);

    KSRecordPtr record() const { return _record; }
    const QList<IndexRecordPtr>& linkedRecords() const { return _linkedRecords; }
    QTableWidget* table() const { return _table; }
    QPushButton* addButton() const { return _addButton; }
    EmptyState* emptyState() const { return _emptyState; }
    // What the "Tags" cell of the row says: the shown record's own tags, then those of the other
    // record's links to it, marked "(links here)".
    QString tagsText(const QString& recordId) const;

    // Reads the linked records from the index and shows them.
    QCoro::Task<void> _fetchLinks();
    // Lets the user pick a record and links it with the tag "Link".
    QCoro::Task<void> _addLink();
    // Takes "Link" off the shown record's link to that record (every tag, for a record that no
    // longer exists), reads again and offers to undo it; title names the record in the message.
    void _deleteLink(const QString& recordId, const QString& title);
    // The ids of the shown record's link targets that are no longer in the index, listed after the
    // others as "(missing record)".
    const QStringList& missingIds() const { return _missingIds; }
    // The id of the record a row shows.
    QString idOfRow(int row) const;
    // The first own link to the record, or an empty stand-in when only the other record links.
    KSRecordLinkPtr ownLinkTo(const QString& recordId) const;

signals:
    // After each read that replaced the table.
    void linksShown();

private:
    void _rebuild();
    void _openRecord(int row);

    KSRecordPtr _record;
    QList<IndexRecordPtr> _linkedRecords;
    QStringList _missingIds;
    // The tags of each listed record's own links to the shown record, by its id.
    QHash<QString, QStringList> _incomingTags;
    QTableWidget* _table;
    QPushButton* _addButton;
    EmptyState* _emptyState;
    Subscription _recordSubscription;
};
