/*
 * Draws a record's card and keeps its header, height and body in step with the record and the
 * card's own state. The constructor builds the header and subscribes to the record's changes,
 * saves and save states; the body waits for the first show event. Changes of the expanded state
 * and of the info flag end in _rebuildBody(), which compares the wanted body with the present one
 * and replaces it if they differ. Titles pass through _applyTitle(), which decides whether the
 * record is written. The title is edited in place, driven by an event filter on the label and its
 * editor.
 */
#include "ui/views/record_view.h"

#include "core/app/app_logger.h"
#include "core/sync/pending_conflicts.h"
#include "ui/interop/interop_actions.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme_style.h"
#include "ui/views/record_info.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/dialogs/conflict_review_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/outside_change_notice.h"
#include "ui/widgets/views/unreadable_characters_notice.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr std::chrono::milliseconds kDefaultChangeNotifyDelay { 3000 };
std::chrono::milliseconds gChangeNotifyDelay = kDefaultChangeNotifyDelay;

constexpr int kOuterMargin = 2;
constexpr int kTitleEditWidth = 400;
constexpr int kTitlePixelSize = 20;

// Style sheet rules that test a dynamic property are matched when a widget is polished, so a
// changed property shows only after this round trip.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

std::chrono::milliseconds RecordView::changeNotifyDelay()
{
    return gChangeNotifyDelay;
}

void RecordView::setChangeNotifyDelay(std::chrono::milliseconds delay)
{
    gChangeNotifyDelay = delay;
}

RecordView::RecordView(KSRecordPtr record, bool expanded, RecordKindLook look, QWidget* parent)
    : QFrame(parent)
    , _record(std::move(record))
    , _look(std::move(look))
    , _title(_look.label)
    , _expanded(expanded)
{
    if (!_record)
        throw std::invalid_argument("A record view needs a record");

    setProperty("orlythRole", QStringLiteral("card"));
    setObjectName(QStringLiteral("recordView"));

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
    _layout->setSpacing(0);
    _header = _buildHeader();
    _layout->addWidget(_header);
    _unreadableNotice = new UnreadableCharactersNotice(_record, this);
    _layout->addWidget(_unreadableNotice);
    _layout->addStretch(1);
    // Done before the first height is worked out, which counts the outside-change notice only if
    // it exists.
    _addNeededNotices();

    _changeTimer.setSingleShot(true);
    connect(&_changeTimer, &QTimer::timeout, this, &RecordView::changed);

    getLogger(QStringLiteral("RecordView")).debug(QStringLiteral("RecordView: ") + _look.label);

    _follower.emplace(*_record, [this] { recordChanged(); });
    // _applyTitle() returns at once when the title is unchanged. Without this line a record titled
    // just like its kind label would leave the header blank.
    _titleLabel->setText(_title);
    setTitle(_record->title());
    _recordSubscription = _record->addListener([this] { _onRecordSaved(); });
    _saveStateSubscription
        = _record->addSaveStateListener([this] {
              _addNeededNotices();
              _unsavedMark->setVisible(_record->isUnsaved());
              _updateHeight();
          });
    _unsavedMark->setVisible(_record->isUnsaved());
    // Kept apart from the follower: a kind view may override recordChanged(), and the archived
    // look must not depend on that.
    _archivedSubscription = _record->addChangeListener([this] { _updateArchivedLook(); });
    _updateArchivedLook();
    _updateConflictMark();
    connect(&PendingConflicts::instance(), &PendingConflicts::changed, this, &RecordView::_updateConflictMark);
    // Sets the height and the icons only; the body is not built here because _bodyBuildable is
    // still false. Calling createContent() from this constructor would reach the base version, as
    // the derived part does not exist yet.
    _updateExpandedLook();
    connect(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied, this, &RecordView::_updateHeaderIcons);
}

RecordView::~RecordView()
{
    // Focus moves while the children go; the filter must not run on a half-destroyed card.
    _titleLabel->removeEventFilter(this);
    if (_titleEdit)
        _titleEdit->removeEventFilter(this);
}

QWidget* RecordView::_buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("recordHeader"));
    header->setProperty("orlythRole", QStringLiteral("cardHeader"));
    header->setProperty("stripe", _stripe);
    // 64 less the margin of 2 at top and bottom gives 60, so header and margins fill a collapsed
    // card exactly.
    header->setFixedHeight(kCollapsedHeight - 2 * kOuterMargin);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);

    _kindButton = new QToolButton(header);
    _kindButton->setObjectName(QStringLiteral("recordInfoButton"));
    _kindButton->setAutoRaise(true);
    _kindButton->setIconSize(QSize(24, 24));
    _kindButton->setToolTip(tr("Record menu"));
    _kindButton->setAccessibleName(tr("Record menu"));
    _kindButton->setPopupMode(QToolButton::InstantPopup);
    _kindMenu = new QMenu(_kindButton);
    _kindMenu->setObjectName(QStringLiteral("recordMenu"));
    QAction* info = _kindMenu->addAction(tr("Record Info"), this, &RecordView::toggleSecondContainer);
    info->setObjectName(QStringLiteral("recordInfoAction"));
    // The current active flag serves as the wanted archived flag: an active record (true) is
    // archived, an archived one (false) is restored.
    _archiveAction = _kindMenu->addAction(QString(), this, [this] { setArchived(_record->active()); });
    _archiveAction->setObjectName(QStringLiteral("archiveAction"));
    QAction* exportAction = _kindMenu->addAction(tr("Export…"), this, [this] {
        interop_actions::exportWithDialog(this, { { _record->id() }, { _record->type() }, QStringLiteral("“%1”").arg(_title) });
    });
    exportAction->setObjectName(QStringLiteral("exportAction"));
    _kindButton->setMenu(_kindMenu);
    row->addWidget(_kindButton);

    _titleStack = new QStackedWidget(header);
    _titleLabel = new ElidedLabel(_titleStack);
    _titleLabel->setObjectName(QStringLiteral("recordTitle"));
    _titleLabel->setFont(_titleFont());
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setCursor(Qt::IBeamCursor);
    _titleLabel->setFocusPolicy(Qt::TabFocus);
    _titleLabel->installEventFilter(this);
    _titleStack->addWidget(_titleLabel);
    // The title's editor is made when an edit begins: most cards are never renamed. The stack
    // keeps the editor's width from the start and centres the label with or without it.
    _titleStack->setMinimumWidth(kTitleEditWidth);
    row->addWidget(_titleStack, 1, Qt::AlignVCenter);

    _archivedChip = new ArchivedChip(header);
    row->addWidget(_archivedChip, 0, Qt::AlignVCenter);

    _unsavedMark = new QLabel(tr("Not saved"), header);
    _unsavedMark->setObjectName(QStringLiteral("unsavedMark"));
    _unsavedMark->setToolTip(tr("The last save failed. The changes are kept and saved again shortly."));
    _unsavedMark->setVisible(false);
    row->addWidget(_unsavedMark, 0, Qt::AlignVCenter);

    _conflictMark = new QToolButton(header);
    _conflictMark->setObjectName(QStringLiteral("conflictMark"));
    _conflictMark->setAutoRaise(true);
    _conflictMark->setIconSize(QSize(20, 20));
    _conflictMark->setToolTip(tr("This record has a second version from another computer: review it"));
    _conflictMark->setAccessibleName(tr("Review the second version"));
    _conflictMark->setVisible(false);
    connect(_conflictMark, &QToolButton::clicked, this,
            [this] { ConflictReviewDialog::show(this, _record->type(), _record->id()); });
    row->addWidget(_conflictMark, 0, Qt::AlignVCenter);

    _expandButton = new QToolButton(header);
    _expandButton->setObjectName(QStringLiteral("expandButton"));
    _expandButton->setAutoRaise(true);
    _expandButton->setIconSize(QSize(24, 24));
    connect(_expandButton, &QToolButton::clicked, this, &RecordView::toggleExpand);
    row->addWidget(_expandButton);

    return header;
}

QFont RecordView::_titleFont() const
{
    QFont titleFont = font();
    titleFont.setPixelSize(kTitlePixelSize);
    return titleFont;
}

void RecordView::_makeTitleEdit()
{
    if (_titleEdit)
        return;
    _titleEdit = new QLineEdit(_titleStack);
    _titleEdit->setObjectName(QStringLiteral("recordTitleEdit"));
    _titleEdit->setFont(_titleFont());
    _titleEdit->setFrame(false);
    _titleEdit->setFixedWidth(kTitleEditWidth);
    _titleEdit->installEventFilter(this);
    _titleStack->addWidget(_titleEdit);
}

void RecordView::setTitle(const QString& title)
{
    _applyTitle(title, true);
}

void RecordView::showTitle(const QString& title)
{
    _applyTitle(title, false);
}

// Common path of setTitle() and showTitle(). The record is written only when the caller asks for
// it and its title differs, so a title just read from the record is not written back to it.
// titleChanged is emitted with or without a write, but not for the title already shown.
void RecordView::_applyTitle(const QString& title, bool writeToRecord)
{
    if (title == _title)
        return;
    _title = title;
    _titleLabel->setText(title);
    if (writeToRecord && _title != _record->title())
        _follower->edit([this] { _record->setTitle(_title); });
    emit titleChanged(_title);
}

void RecordView::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    _updateExpandedLook();
    emit expandedChanged(_expanded);
}

void RecordView::toggleExpand()
{
    setExpanded(!_expanded);
}

// The flag is flipped before the body is chosen. Collapsing leaves it alone, so a card closed on
// the info panel opens on it again with toggleExpand(), while this call turns it back to the
// content first.
void RecordView::toggleSecondContainer()
{
    _showRecordInfo = !_showRecordInfo;
    if (_expanded)
        _rebuildBody();
    else
        setExpanded(true);
}

void RecordView::setStripe(int stripe)
{
    if (stripe == _stripe)
        return;
    _stripe = stripe;
    _header->setProperty("stripe", stripe);
    // A card not polished yet takes the stripe's rules when it is first shown.
    if (!_header->testAttribute(Qt::WA_WState_Polished))
        return;
    repolish(_header);
    // The stripe property sits on the header, but rules for its descendants can depend on it too,
    // so they are polished again before the icons read the title's new colour.
    for (auto* child : _header->findChildren<QWidget*>())
        repolish(child);
    _updateHeaderIcons();
}

void RecordView::_updateHeaderIcons()
{
    // The light stripes keep dark text in every theme; the icons take the title's colour, which
    // the style sheet gives the title when it is polished.
    _iconsHaveTitleColour = _titleLabel->testAttribute(Qt::WA_WState_Polished);
    const QColor color = _titleLabel->palette().color(QPalette::WindowText);
    _kindButton->setIcon(icons::icon(_look.iconLigature, color));
    _conflictMark->setIcon(icons::icon(QStringLiteral("call_split"), color));
    QPalette chipPalette = _archivedChip->palette();
    chipPalette.setColor(QPalette::WindowText, color);
    _archivedChip->setPalette(chipPalette);
    _expandButton->setIcon(
        icons::icon(_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), color));
}

void RecordView::setArchived(bool archived)
{
    if (archived == !_record->active())
        return;
    const KSRecordPtr record = _record;
    const QString title = _title;
    // Captures the record, not the card. For setArchived(true) it runs with false now and with
    // true on undo; the copy held by the undo action keeps the record alive.
    const auto apply = [record](bool active) {
        record->setActive(active);
        // At once, so the lists that hold only active records follow now.
        record->notifyOnUpdate(true);
    };
    apply(!archived);
    // The undo must not need the card: a list that drops archived records deletes it.
    showSnackbar(this, (archived ? tr("\u201C%1\u201D archived") : tr("\u201C%1\u201D restored")).arg(title),
                 tr("Undo"), [apply, archived] { apply(archived); });
}

// The change listener does not say what changed, so the effect is made or removed only when the
// flag and the present effect disagree. setGraphicsEffect(nullptr) deletes the old effect.
void RecordView::_updateArchivedLook()
{
    const bool archived = !_record->active();
    _archiveAction->setText(archived ? tr("Restore") : tr("Archive"));
    _archivedChip->setVisible(archived);
    // Muted, not hidden: the title stays readable.
    if (archived && !_titleStack->graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(_titleStack);
        effect->setOpacity(0.7);
        _titleStack->setGraphicsEffect(effect);
    } else if (!archived && _titleStack->graphicsEffect()) {
        _titleStack->setGraphicsEffect(nullptr);
    }
}

void RecordView::_updateConflictMark()
{
    _conflictMark->setVisible(PendingConflicts::instance().has(_record->type(), _record->id()));
}

void RecordView::_addNeededNotices()
{
    // Most records are never changed by another program: a card makes that notice (a label and
    // two buttons) the first time its record is, and the notice then shows and hides itself. It
    // sits between the header and the other notice.
    if (!_notice && _record->isChangedOutside()) {
        _notice = new OutsideChangeNotice(_record, this);
        _layout->insertWidget(1, _notice);
    }
}

// sizeHint() is used because a notice may not have been laid out yet. With an outside-change
// notice of 40 pixels a collapsed card is 64 + 40 = 104 high and an open one 600 + 40 = 640; the
// other notice adds its height in the same way.
void RecordView::_updateHeight()
{
    // The notices are shown below the header, open or closed.
    int notices = _record->isChangedOutside() && _notice ? _notice->sizeHint().height() : 0;
    if (_record->hasUnreadableCharacters())
        notices += _unreadableNotice->sizeHint().height();
    setFixedHeight((_expanded ? kExpandedHeight : kCollapsedHeight) + notices);
}

void RecordView::_updateExpandedLook()
{
    _updateHeight();
    // The chevron points to where the card goes: down to open it, up to close it.
    _updateHeaderIcons();
    _expandButton->setToolTip(_expanded ? tr("Collapse") : tr("Expand"));
    _expandButton->setAccessibleName(_expandButton->toolTip());
    _rebuildBody();
}

// Collapsed wins over the info flag, which is kept for the next time the card opens.
RecordView::BodyMode RecordView::_wantedBodyMode() const
{
    if (!_expanded)
        return BodyMode::None;
    return _showRecordInfo ? BodyMode::RecordInfo : BodyMode::Content;
}

// Does nothing until showEvent() has allowed bodies, nor when the wanted body is already there.
// The pointer is tested along with the mode, as _body is a QPointer and becomes null if the widget
// is deleted elsewhere.
void RecordView::_rebuildBody()
{
    if (!_bodyBuildable)
        return;
    const BodyMode wanted = _wantedBodyMode();
    if (wanted == _bodyMode && (_body || wanted == BodyMode::None))
        return;

    if (_body) {
        // A later event may still be on its way to the old body; let it go after that.
        _body->hide();
        _layout->removeWidget(_body);
        _body->deleteLater();
        _body = nullptr;
    }
    _bodyMode = wanted;

    QWidget* body = nullptr;
    if (wanted == BodyMode::RecordInfo)
        body = new RecordInfo(_record, this);
    else if (wanted == BodyMode::Content)
        body = createContent();
    // The trailing stretch keeps a lone header at the top; a body takes all the room below it.
    _layout->setStretch(_layout->count() - 1, body ? 0 : 1);
    if (!body)
        return;
    body->setParent(this);
    // Directly under the notices and above the stretch: position 2, or 3 when the outside-change
    // notice has been inserted.
    _layout->insertWidget(_layout->indexOf(_unreadableNotice) + 1, body, 1);
    _body = body;
    body->show();
}

QWidget* RecordView::createContent()
{
    auto* label = new QLabel(_look.label, this);
    label->setObjectName(QStringLiteral("recordContent"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void RecordView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!_iconsHaveTitleColour)
        _updateHeaderIcons();
    if (!_bodyBuildable) {
        // Set once, at the first show: by now the derived object is complete and its
        // createContent() is reached. Later shows keep the body.
        _bodyBuildable = true;
        _rebuildBody();
    }
}

// Returning true ends the event here. FocusOut is passed on even after it has ended the edit, as
// the line edit still needs it for its own state.
bool RecordView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _titleLabel) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _startEditing();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2 || key == Qt::Key_Space) {
                _startEditing();
                return true;
            }
        }
    } else if (watched == _titleEdit) {
        // A menu or another window taking the keyboard for a while does not end the edit.
        const auto reason = event->type() == QEvent::FocusOut ? static_cast<QFocusEvent*>(event)->reason()
                                                              : Qt::OtherFocusReason;
        if (event->type() == QEvent::FocusOut && reason != Qt::PopupFocusReason
            && reason != Qt::ActiveWindowFocusReason) {
            _stopEditing();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                _stopEditing();
                return true;
            }
            if (key == Qt::Key_Escape) {
                _cancelEditing();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void RecordView::_startEditing()
{
    if (!_look.titleEditable || _editing)
        return;
    _makeTitleEdit();
    _editing = true;
    _editStartTitle = _title;
    // Start from what the header shows, so a title changed elsewhere is not written back stale.
    _titleEdit->setText(_title);
    // A record that still has its kind's default title is renamed from scratch.
    if (_titleEdit->text() == _look.label)
        _titleEdit->clear();
    _titleStack->setCurrentWidget(_titleEdit);
    _titleEdit->setFocus(Qt::MouseFocusReason);
    // "Untitled" is a placeholder: typing replaces it.
    if (_titleEdit->text() == untitled())
        _titleEdit->selectAll();
}

// Fills the field again because _startEditing() empties it for a kind's default title. During a
// running edit this replaces what was typed with the shown title. For a kind whose title is not
// editable _editing stays false and nothing happens.
void RecordView::editTitle()
{
    _startEditing();
    if (!_editing)
        return;
    _titleEdit->setText(_title);
    _titleEdit->selectAll();
}

// Not translated: it is written into records and compared with their titles, so it has to be the
// same in each language.
QString RecordView::untitled()
{
    return QStringLiteral("Untitled");
}

void RecordView::_stopEditing()
{
    if (!_editing)
        return;
    // Cleared before the page switch: hiding the editor takes its focus, and the FocusOut that
    // follows would enter this method again through the filter.
    _editing = false;
    // Read before the switch, which takes the focus away. The label gets the focus only if the
    // editor had it, so a click into another field is not undone.
    const bool hadFocus = _titleEdit->hasFocus();
    _titleStack->setCurrentWidget(_titleLabel);
    // Renamed elsewhere while the edit stood untouched: the new title stays.
    if (!_titleEdit->isModified() && _title != _editStartTitle) {
        if (hadFocus)
            _titleLabel->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString title = _titleEdit->text();
    // Blanks alone count as empty. "Budget" emptied stays "Budget" with a message; a card that
    // shows its kind label, say "Note", becomes "Untitled". Other text is taken as typed, outer
    // blanks included.
    if (title.trimmed().isEmpty()) {
        // A named record keeps its name; one never named becomes what the record stores for it.
        const bool named = _title != _look.label && _title != untitled() && !_title.isEmpty();
        if (named)
            showSnackbar(this, tr("A title cannot be empty: \"%1\" is kept").arg(_title));
        title = named ? _title : untitled();
    }
    setTitle(title);
    if (hadFocus)
        _titleLabel->setFocus(Qt::OtherFocusReason);
}

// setText() clears the modified flag, so _stopEditing() sees an untouched edit and, for a title
// that is not blank, writes nothing, whether or not the record was renamed meanwhile.
void RecordView::_cancelEditing()
{
    _titleEdit->setText(_title);
    _stopEditing();
}

// Forgetting the mode makes _rebuildBody() see a difference and replace the body. A collapsed
// card, or one on the info panel, is left alone: its content is made anew when next shown.
void RecordView::rebuildContent()
{
    if (_bodyMode != BodyMode::Content || !_body)
        return;
    _bodyMode = BodyMode::None;
    _rebuildBody();
}

void RecordView::recordChanged()
{
    showTitle(_record->title());
}

void RecordView::_onRecordSaved()
{
    setTitle(_record->title());
    recordSaved();
    // A running timer is not restarted, so steady saving cannot put the signal off. With 3000 ms,
    // saves at 0, 1 and 2 seconds give one changed() at 3 seconds, and a save at 4 seconds gives
    // the next at 7.
    if (!_changeTimer.isActive())
        _changeTimer.start(changeNotifyDelay());
}
