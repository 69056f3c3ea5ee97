#pragma once

#include "core/records/person_record.h"
#include "core/store/index_record.h"

#include <QFrame>
#include <QList>
#include <qcoro/qcorotask.h>

class EmptyState;
class QLabel;
class QTableWidget;

// The "Meetings" tab of a person: the active records linked with the person by an "Attendee"
// link, in either direction, read when the tab is made and again each time it is shown. A title opens the record in the
// record view dialog. Logs through the logger "MeetingsView". UI thread only.
class MeetingsView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsView)

public:
    explicit MeetingsView(std::shared_ptr<Person> person, QWidget* parent = nullptr);

    const QList<IndexRecordPtr>& meetings() const { return _meetings; }
    bool read() const { return _read; }
    QTableWidget* table() const { return _table; }
    EmptyState* emptyLabel() const { return _empty; }

signals:
    void meetingsShown();

private:
    QCoro::Task<void> _readMeetings();
    void _rebuild();
    void _open(int row);

    std::shared_ptr<Person> _person;
    QList<IndexRecordPtr> _meetings;
    bool _read = false;
    QTableWidget* _table;
    EmptyState* _empty;
};
