#pragma once

#include "core/records/ks_record.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>

#include <vector>

class QPropertyAnimation;
class QVBoxLayout;
class RecordView;

// A scrollable column of record cards, shared by every screen that lists records.
//
// Readings: a screen that reads its records starts a reading with startReading(), which records
// the expanded flag of every card in the application state's table and empties the list, and
// then appends what it reads under that reading's generation. Readings may overlap (fast paging,
// a store change during a reading): only the latest generation may fill the list, so the list ends
// with exactly the records of the last reading. The flags are recorded again when the list goes.
//
// A record that is read again keeps its card, and with it the card's record object, its mode, its
// selected tab and any edit in progress: the rows of the previous reading stay (below the new
// ones) until the reading finishes, and a row read again takes over the previous row's card.
//
// Cards are built lazily: a row holds a placeholder of the card's fixed height until it scrolls
// near the visible area. Row i shows stripe (i % 2) + 1. UI thread only.
class RecordList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordList)

public:
    explicit RecordList(QWidget* parent = nullptr);
    ~RecordList() override;

    // Records the expanded flags, empties the list and returns the new reading's generation.
    quint64 startReading();
    bool isLatest(quint64 generation) const { return generation == _generation; }
    // Appends a row for the record with the expanded flag remembered for its id, unless a later
    // reading has started or the record has no card kind. Returns whether a row was appended.
    bool appendRead(quint64 generation, KSRecordPtr record);
    // As appendRead, with the given expanded flag.
    bool append(quint64 generation, KSRecordPtr record, bool expanded);
    // Marks the reading as complete; emits readingFinished() when it is still the latest.
    void finishReading(quint64 generation);
    // Appends an open card at once, whatever the reading: a record the user has just added.
    // Returns null for a record with no card kind.
    RecordView* appendNew(KSRecordPtr record);

    // Writes every row's expanded flag into the application state's table.
    void rememberExpandedFlags() const;

    int count() const { return static_cast<int>(_rows.size()); }
    KSRecordPtr recordAt(int row) const;
    bool isExpandedAt(int row) const;
    // The row's card, built now if it was not yet.
    RecordView* cardAt(int row);
    // The row's card, or null while it is still a placeholder.
    RecordView* builtCardAt(int row) const;

    // After the pending layout, scrolls to the end over 300 ms with an ease-out curve.
    void scrollToBottom();

signals:
    void readingFinished();
    void cardBuilt(RecordView* card);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row
    {
        KSRecordPtr record;
        bool expanded = false;
        QWidget* slot = nullptr; // placeholder or card
        QPointer<RecordView> card;
    };

    void _appendRow(KSRecordPtr record, bool expanded);
    RecordView* _buildCard(int row);
    void _buildVisibleCards();
    void _scheduleBuild();
    void _insertRow(Row entry);
    bool _reuseRow(const KSRecordPtr& record);
    void _dropPreviousRows();

    quint64 _generation = 0;
    std::vector<Row> _rows;
    // The rows of earlier readings that the latest one has not read again yet.
    std::vector<Row> _previousRows;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    QTimer _buildTimer;
    QPointer<QPropertyAnimation> _scrollAnimation;
};
