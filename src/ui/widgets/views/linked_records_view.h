#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/store/index_record.h"

#include <QFrame>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class EmptyState;
class Meeting;
class Project;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RecordList;

// What sets apart the lists of records that an owner links with one tag.
struct LinkedRecordsKind
{
    enum class Rows {
        // The person's current title from the index, with a delete button; added through the
        // record search dialog limited to people.
        People,
        // A full task card per task; "Add" makes a new task.
        TaskCards,
    };

    QString heading;
    QString tag;
    QString loggerName;
    Rows rows = Rows::People;
    // What the list says when the owner links nothing with the tag.
    QString emptyText;

    static LinkedRecordsKind attendees();
    static LinkedRecordsKind members(const QString& loggerName);
    static LinkedRecordsKind meetingTasks();
    static LinkedRecordsKind projectTasks();
};

// A card listing the records the owner links with the kind's tag, in the order of the owner's
// links: a meeting's attendees and tasks, a project's or an organization's members, a project's
// tasks. Read again after each save of the owner. Task cards keep their state across readings,
// and their expanded flags go to the application state's table when the list goes. UI thread only.
class LinkedRecordsView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkedRecordsView)

public:
    LinkedRecordsView(KSRecordPtr owner, LinkedRecordsKind kind, QWidget* parent = nullptr);
    ~LinkedRecordsView() override;

    const KSRecordPtr& owner() const { return _owner; }
    const LinkedRecordsKind& kind() const { return _kind; }
    QPushButton* addButton() const { return _addButton; }
    // The task cards (TaskCards rows only).
    RecordList* taskList() const { return _taskList; }
    // The ids of the people shown, one per row, in order (People rows only).
    QStringList shownPeople() const;
    QList<QPushButton*> personButtons() const;
    // The sentence shown while the list is empty.
    EmptyState* emptyState() const;

    // Reads the rows again from the owner's links.
    QCoro::Task<void> rebuild();
    // People: picks a person and links them. Tasks: makes a task and links it. Both store the
    // owner at once.
    QCoro::Task<void> add();
    // Takes the list's tag off the owner's link to the record (the link goes when no tag is left),
    // stores the owner and offers to undo it; title names the record in the message.
    void removeLinkTo(const QString& recordId, const QString& title);
    // The text of a row whose record is no longer in the index.
    static QString missingRecordText();

signals:
    // After each reading that replaced the rows.
    void rowsShown();

private:
    QCoro::Task<void> _readPeople(quint64 generation);
    QCoro::Task<void> _readTasks();
    QCoro::Task<void> _addPerson();
    void _addTask();
    QStringList _linkedIds() const;
    void _clearPeople();
    // found is null for a target gone from the index.
    QWidget* _personRow(const QString& id, const IndexRecordPtr& found);
    void _highlight(const QString& id);

    KSRecordPtr _owner;
    LinkedRecordsKind _kind;
    QPushButton* _addButton;
    RecordList* _taskList = nullptr;
    QScrollArea* _peopleArea = nullptr;
    EmptyState* _peopleEmptyState = nullptr;
    QVBoxLayout* _peopleColumn = nullptr;
    QList<QPointer<QWidget>> _peopleRows;
    QStringList _shownPeople;
    // The task made by "Add", revealed once a reading shows it.
    QString _newTaskId;
    quint64 _generation = 0;
    Subscription _ownerSubscription;
};
