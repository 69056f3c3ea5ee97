#pragma once

#include "core/records/ks_record.h"

#include <QDate>

#include <array>
#include <deque>
#include <random>

// Makes the records of a benchmark record set: a fixed number per journal day counting back from
// a first day, every kind, about a third with links to earlier records, notes with formatting, and
// about a third of the titles holding "ab". Deterministic for a given seed.
class RecordMaker final
{
public:
    RecordMaker(QDate firstDay, int recordsPerDay, unsigned seed = 14);

    // The record with the given number; numbers are made in order, starting at 0.
    KSRecordPtr make(int number);

private:
    struct Target
    {
        QString id;
        QString title;
        QString type;
    };

    static OrderedJson _defaults(const QString& kind);
    QString _kindOf(int slot) const;
    QString _title(const QString& kind);
    OrderedJson _storedForm(const QString& kind, int number);
    void _fillKind(OrderedJson& map, const QString& kind);
    void _addLinks(OrderedJson& map, const QString& kind);
    void _addLink(OrderedJson& links, const QString& targetKind, const QString& tag);
    void _remember(const KSRecord& record);
    QString _notesDocument();
    const QString& _pick(const QStringList& words);

    QDate _firstDay;
    int _recordsPerDay;
    std::mt19937 _random;
    std::map<QString, std::deque<Target>> _recent;
};
