#pragma once

#include "core/records/ks_record.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class FrameHeader;
class NavigationRail;
class QScrollArea;
class QToolButton;
class RecordList;

// What the people and organizations pages share: a header with the page title and an add button,
// a rail of the nine letter groups beside the cards of the selected group (by letter, then oldest
// first). Selecting a group reads its index rows, and the records near the view as their cards are
// built; only the latest reading fills the list, and cards keep their expanded flags across readings
// and visits. A subclass says what it lists and what adding
// does. UI thread only.
class LetterGroupFrame : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LetterGroupFrame)

public:
    static constexpr int kRailHeight = 600;

    ~LetterGroupFrame() override;

    RecordList* recordList() const { return _list; }
    NavigationRail* groupRail() const { return _rail; }
    QToolButton* addButton() const { return _addButton; }
    int selectedGroup() const { return _selectedGroup; }
    // Selects the group and reads it, as a tap on the rail does; other indexes do nothing.
    void selectGroup(int group);

signals:
    // After each reading that filled the list.
    void groupShown();

protected:
    struct Look
    {
        QString title;
        QString kind; // the kind key of the records listed
        QString createKind; // the kind key given to the create dialog
        QString groupIcon;
        QString loggerName;
        // People show each letter's cards as soon as it is read; organizations all at once.
        bool showEachLetter = false;
        // What an empty group says; %1 is the group's letters.
        QString emptyGroupText;
    };

    LetterGroupFrame(Look look, QWidget* parent);

    // Selects the group in the rail without reading it.
    void setSelectedGroup(int group);
    // Reads the selected group; a record handed in shows first, expanded, whatever its title.
    QCoro::Task<void> loadGroup(KSRecordPtr first = nullptr);
    // Starts a reading without waiting; a failure is logged and the cards read so far stay.
    void startLoading(KSRecordPtr first = nullptr);
    // Opens the create dialog for the page's kind; a record made there is shown in its place: its
    // title's group is selected (the selected one stays when none), read, and its card revealed.
    QCoro::Task<void> createAndShow();
    // Behind the add button.
    virtual QCoro::Task<void> addRecord() = 0;

private:
    void _updateRailColour();

    Look _look;
    int _selectedGroup = 0;
    FrameHeader* _header;
    QToolButton* _addButton;
    NavigationRail* _rail;
    QScrollArea* _railArea;
    RecordList* _list;
};
