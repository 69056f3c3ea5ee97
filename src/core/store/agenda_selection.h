#pragma once

#include "core/records/agenda_dates.h"
#include "core/store/index_record.h"

#include <QDate>
#include <QList>
#include <QString>

#include <utility>

// What the agenda asks the index for: everything it shows comes from the index alone.
struct AgendaSelection
{
    // The journal day whose records of `dayKind` the agenda lists.
    QDate day;
    QString dayKind;
    // The birthdays to list, as agenda_dates::birthdayKeysOf gives them.
    QList<qint64> birthdayKeys;
    // (link tag, holder kind): a record of that kind linking to a due task with that tag owns it.
    QList<std::pair<QString, QString>> ownerLinks;
};

// The index's answer to an AgendaSelection.
struct AgendaIndexRows
{
    struct Dated
    {
        QString id;
        QString type;
        // The record's title.
        QString title;
        agenda_dates::AgendaDate date;
    };
    // The agenda dates of active records: every open due date, and the birthdays asked for.
    QList<Dated> dated;
    // (task id, owner's title) for each active owner of a due task, in the order of the selection's
    // owner links, oldest owner first.
    QList<std::pair<QString, QString>> taskOwners;
    // The active records of the day's kind on the day, oldest first.
    QList<IndexRecordPtr> dayRecords;
};
