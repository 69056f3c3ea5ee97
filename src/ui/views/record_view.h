#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "ui/widgets/views/record_follower.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class ArchivedChip;
class ElidedLabel;
class OutsideChangeNotice;
class UnreadableCharactersNotice;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QMenu;
class QToolButton;
class QVBoxLayout;

// What a kind view tells the card shell about its kind.
struct RecordKindLook
{
    QString label; // "Note", "Task"...; also the title a new record of the kind starts with
    QString iconLigature; // Material icon name
    bool titleEditable = true;
};

// The card every record is shown in: a header (kind icon, title, expand button) and, while
// expanded, a body that shows either the kind's content or the record information panel.
//
// Kind views derive from it, pass their look to the constructor and override createContent().
// The body is built lazily, once the card is first shown, and built again whenever what it shows
// changes (collapsed, content, record info), so createContent() is called on the derived object.
// The card keeps the record alive and follows its changes and its saves; it never writes the table
// of expanded flags itself: the screens that hold cards do. UI thread only.
class RecordView : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordView)

public:
    static constexpr int kExpandedHeight = 600;
    static constexpr int kCollapsedHeight = 64;

    ~RecordView() override;

    KSRecordPtr record() const { return _record; }
    const RecordKindLook& look() const { return _look; }

    const QString& title() const { return _title; }
    // Shows the title; a title that differs from the record's is written to the record.
    void setTitle(const QString& title);
    // What a record without a title stores and shows.
    static QString untitled();

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void toggleExpand();

    // Shows the record information instead of the content (or back), and opens a collapsed card.
    void toggleSecondContainer();
    bool showsRecordInfo() const { return _showRecordInfo; }

    bool isEditingTitle() const { return _editing; }
    // Puts the title in edit mode with all of it selected, so typing replaces it: a record just
    // made in place is named at once.
    void editTitle();

    int stripe() const { return _stripe; }
    // 1 and 2 give the two alternating row shades, anything else the default header colour.
    void setStripe(int stripe);

    // The kind icon's menu: "Record Info", "Archive" or "Restore", and "Export…".
    QMenu* kindMenu() const { return _kindMenu; }
    // Archives the record (or restores it), saves it at once and offers to undo it.
    void setArchived(bool archived);
    // The "Archived" mark beside the title, shown while the record is archived.
    ArchivedChip* archivedChip() const { return _archivedChip; }

    // The mark shown while the record has a second version from another computer.
    QToolButton* conflictMark() const { return _conflictMark; }

    // The body widget currently shown (content or record info), null while collapsed or not built.
    QWidget* body() const { return _body; }

    // How long the card waits after a record change before it emits changed().
    static std::chrono::milliseconds changeNotifyDelay();
    // The product uses 3 seconds; tests may shorten it.
    static void setChangeNotifyDelay(std::chrono::milliseconds delay);

signals:
    void titleChanged(const QString& title);
    void expandedChanged(bool expanded);
    // Throttled: at most once per changeNotifyDelay() after the record has saved itself.
    void changed();

protected:
    RecordView(KSRecordPtr record, bool expanded, RecordKindLook look, QWidget* parent);

    // The kind's body, shown while the card is expanded and the info panel is off. Called again
    // every time the body is rebuilt; the card owns and deletes what it returns. The default shows
    // the kind label.
    virtual QWidget* createContent();
    // Called after each save of the record, once the header shows the saved title: a kind view
    // refreshes here what its body shows of the record (links read from the index, say) without
    // the card being built again. The default does nothing.
    virtual void recordSaved() { }
    // Called when the record has been changed anywhere but in this card's header (another view of
    // it, this card's body, a reload), before any save. The default shows the record's title.
    virtual void recordChanged();
    // Builds the kind's content again in place, while it is shown; the card and its header stay.
    void rebuildContent();
    // Shows a title in the header without writing it to the record.
    void showTitle(const QString& title);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class BodyMode { None, Content, RecordInfo };

    QWidget* _buildHeader();
    QFont _titleFont() const;
    void _makeTitleEdit();
    void _applyTitle(const QString& title, bool writeToRecord);
    void _updateExpandedLook();
    void _addNeededNotices();
    void _updateHeight();
    void _updateHeaderIcons();
    void _updateConflictMark();
    void _rebuildBody();
    BodyMode _wantedBodyMode() const;
    void _startEditing();
    void _stopEditing();
    void _cancelEditing();
    void _onRecordSaved();
    void _updateArchivedLook();

    KSRecordPtr _record;
    RecordKindLook _look;
    QString _title;
    // The title shown when the edit began.
    QString _editStartTitle;
    bool _expanded = false;
    bool _showRecordInfo = false;
    bool _editing = false;
    bool _bodyBuildable = false;
    bool _iconsHaveTitleColour = false;
    int _stripe = 0;

    QWidget* _header = nullptr;
    QToolButton* _kindButton = nullptr;
    QMenu* _kindMenu = nullptr;
    QAction* _archiveAction = nullptr;
    ArchivedChip* _archivedChip = nullptr;
    QStackedWidget* _titleStack = nullptr;
    ElidedLabel* _titleLabel = nullptr;
    QLineEdit* _titleEdit = nullptr;
    QLabel* _unsavedMark = nullptr;
    QToolButton* _conflictMark = nullptr;
    OutsideChangeNotice* _notice = nullptr;
    UnreadableCharactersNotice* _unreadableNotice = nullptr;
    QToolButton* _expandButton = nullptr;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _body;
    BodyMode _bodyMode = BodyMode::None;

    QTimer _changeTimer;
    Subscription _recordSubscription;
    Subscription _saveStateSubscription;
    Subscription _archivedSubscription;
    std::optional<RecordFollower> _follower;
};
