#pragma once

#include "core/records/ks_record.h"
#include "core/store/store.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EmptyState;
class QPropertyAnimation;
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
// ones) until the reading finishes, and a row read again takes over the previous row's card. The
// store hands out the one live object of each record, so that is the object read; a record of the
// same id from another record set never takes over a card.
//
// Cards are built lazily: until it scrolls near the visible area a row is only its record, its
// expanded flag and the height its card will have, so a list of thousands of rows costs no more
// widgets than the few cards on show. Past kCardsKept cards, those that scrolled furthest away
// (more than a few screens) are given back, each row keeping what its card showed (open or closed,
// record info, the selected tab), unless the user is busy with the card: it holds the keyboard,
// its title is being edited, its record has not saved, a window of its own is open or it is
// being revealed. Built cards are placed by hand at their row's offset and follow the row order
// in the focus chain; Tab and Shift+Tab go from a card to the next row's, building that row's card
// when it has none. Row i shows stripe (i % 2) + 1.
//
// A row may also start as index data alone (appendUnread): its record is read, a few screens' worth
// at a time, when its card is about to be built, and let go with its card, so a page of thousands
// of records holds in memory the records near the view only. A row whose record cannot be read
// any more (gone, or no longer of the page) leaves the list. UI thread only.
class RecordList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordList)

public:
    // However far they are, this many cards stay: a short list never builds a card twice.
    static constexpr int kCardsKept = 100;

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
    // Reads the records of rows appended with appendUnread, in their order; those it leaves out
    // leave the list.
    using RecordReader = std::function<QCoro::Task<RecordListing>(QList<IndexRecordPtr>)>;
    // For the rows the reading appends: the record set they come from and how the records of rows
    // appended with appendUnread are read. Set after startReading and before the rows are appended.
    void setRecordReader(std::shared_ptr<Store> store, RecordReader read);
    // Appends a row of index data alone, under a reader set for this reading; the expanded flag is
    // the one remembered for its id. Returns whether a row was appended.
    bool appendUnread(quint64 generation, IndexRecordPtr row);
    // Reads, now, the records of the rows whose cards are about to be built; done once they are.
    QCoro::Task<void> readRowsNearView();
    // Marks the reading as complete; emits readingFinished() when it is still the latest.
    void finishReading(quint64 generation);
    // Inserts an open card at the row (the end for a row past it), whatever the reading, and
    // reveals it with its title in edit mode: a record the user has just made in place.
    // Returns null for a record with no card kind.
    RecordView* addNew(KSRecordPtr record, int row);
    // Once the event loop has run: opens the row's card, scrolls it into view and tints it
    // briefly; with editTitle, also puts its title in edit mode, all selected. A row whose record
    // is still to be read is revealed once it has been.
    void reveal(int row, bool editTitle = false);
    // The first row of the record, or -1.
    int rowOf(const QString& recordId) const;

    // The sentence shown when a reading finishes with no rows; none when empty.
    void setEmptyText(const QString& text);
    // The sentence, shown while the list is empty.
    EmptyState* emptyState() const { return _emptyState; }

    // Writes every row's expanded flag into the application state's table.
    void rememberExpandedFlags() const;

    int count() const { return static_cast<int>(_rows.size()); }
    QString idAt(int row) const;
    // Null while the row's record has not been read (see appendUnread).
    KSRecordPtr recordAt(int row) const;
    bool isExpandedAt(int row) const;
    // The row's card, built now if it was not yet; null while its record has not been read.
    RecordView* cardAt(int row);
    // The row's card, or null while it is not built.
    RecordView* builtCardAt(int row) const;

signals:
    void readingFinished();
    void cardBuilt(RecordView* card);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Row
    {
        QString id; // empty once a later reading has taken the row over
        KSRecordPtr record; // null while a row of index data alone waits for its record
        IndexRecordPtr index; // set for a row whose record is read when its card is built
        std::weak_ptr<Store> store; // the record set of such a row
        bool expanded = false; // the card's own flag counts while it is built
        // What a given-back card showed, for the card built again.
        bool recordInfo = false;
        int tab = 0;
        int height = 0;
        QPointer<RecordView> card;
        // The card's first tab stop once the card has its place in the focus chain.
        QPointer<QWidget> firstStop;
    };

    void _appendRow(KSRecordPtr record, bool expanded);
    void _insertRow(int row, KSRecordPtr record, bool expanded);
    void _animateScrollTo(int value);
    void _pushRow(Row entry);
    RecordView* _buildCard(int row);
    void _buildVisibleCards();
    void _giveBackFarCards(int keepTop, int keepBottom);
    bool _isInUse(const RecordView* card) const;
    void _giveBackCard(int row);
    int _rowOfWidget(const QWidget* widget) const;
    void _scheduleBuild();
    // Takes the previous reading's row of the id out of the previous rows, if `sameSet` accepts it.
    std::optional<Row> _takePreviousRow(const QString& id, const std::function<bool(const Row&)>& sameSet);
    QCoro::Task<void> _readRows(std::vector<int> rows);
    // The rows from the first to before the last whose cards are built now.
    std::pair<int, int> _rowsNearView() const;
    std::vector<int> _rowsToRead() const;
    void _removeRow(int row);
    bool _focusRow(int row, bool next);
    void _dropPreviousRows();
    int _rowTop(int row) const;
    int _contentHeight() const;
    void _applyContentSize();
    void _placeCard(RecordView* card, int top, int height) const;
    void _placePreviousCards();
    void _cardHeightChanged(RecordView* card);
    void _placeInFocusChain(int row);

    quint64 _generation = 0;
    std::vector<Row> _rows;
    RecordReader _reader;
    std::weak_ptr<Store> _readerStore;
    // Readings of rows' records under way.
    int _rowReads = 0;
    // A Tab to a row whose record was still to be read: the row's card takes the keyboard once built.
    std::optional<std::pair<QString, bool>> _pendingFocus;
    // A reveal of a row whose record was still to be read, with its editTitle.
    std::optional<std::pair<QString, bool>> _pendingReveal;
    // The y just below each row, in the content's coordinates: row tops come from it, and the
    // visible rows are found by a binary search on it.
    std::vector<int> _bottoms;
    // The rows of earlier readings that the latest one has not read again yet, shown below the
    // latest rows; those taken over keep their slot with a null record until the next reading.
    std::vector<Row> _previousRows;
    // Indexes into _previousRows by record id; the newest row of an id is found first.
    QMultiHash<QString, int> _previousById;
    int _previousHeight = 0;
    bool _previousMoved = false;
    QHash<const RecordView*, int> _rowOfCard;
    // Rows whose cards were placed in the focus chain before they were shown, so before their bodies
    // existed: placed again once shown.
    std::vector<int> _unshownFocusRows;
    QWidget* _content = nullptr;
    EmptyState* _emptyState = nullptr;
    QTimer _buildTimer;
    QPointer<QPropertyAnimation> _scrollAnimation;
    // The card reveal() scrolls to, until its tint has started.
    QPointer<RecordView> _revealing;
};
