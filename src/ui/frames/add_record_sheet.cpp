/*
 * Builds a popup list from a fixed table of record kinds and slides it up from the window's bottom
 * edge. Clicks, keyboard activation and choose() all end in _onItemChosen(), which acts once,
 * closes the sheet and reports the kind stored with the item. The table's order is the order on
 * screen.
 */
#include "ui/frames/add_record_sheet.h"

#include "core/records/ks_record.h"
#include "ui/theme/icons.h"

#include <QEasingCurve>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <array>

namespace {

// One row of the menu. The text is the untranslated source string, passed to tr() when the sheet
// is built; kind is a reference, so the string it is bound to must outlive the table.
struct Entry
{
    const char* text;
    const char* ligature;
    const QString& kind;
};

const std::array<Entry, 6>& entries()
{
    static const std::array<Entry, 6> list { {
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Person"), "person", RecordKind::Person },
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Organization"), "business", RecordKind::Org },
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Note"), "note", RecordKind::Note },
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Meeting"), "meeting_room", RecordKind::Meeting },
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Task"), "task", RecordKind::Task },
        { QT_TRANSLATE_NOOP("AddRecordSheet", "Add Project"), "work", RecordKind::Project },
    } };
    return list;
}

constexpr int kMaxSheetWidth = 640;
constexpr int kEntryHeight = 48;
constexpr int kRiseDurationMs = 200;
// The item's data role that carries the record kind, so a choice does not depend on the translated
// text.
constexpr int kKindRole = Qt::UserRole + 1;

} // namespace

// Qt::Popup makes a press outside or Escape close the sheet, and WA_DeleteOnClose then deletes it;
// it therefore has to be created with new.
AddRecordSheet::AddRecordSheet(QWidget* anchor)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
    , _window(anchor->window())
{
    setObjectName(QStringLiteral("addRecordSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    _entries = new QListWidget(this);
    _entries->setObjectName(QStringLiteral("addRecordEntries"));
    _entries->setFrameShape(QFrame::NoFrame);
    _entries->setIconSize(QSize(24, 24));
    _entries->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont entryFont = _entries->font();
    entryFont.setPixelSize(16);
    _entries->setFont(entryFont);
    for (const Entry& entry : entries()) {
        auto* item
            = new QListWidgetItem(icons::icon(QString::fromLatin1(entry.ligature)), tr(entry.text), _entries);
        item->setData(kKindRole, entry.kind);
        item->setSizeHint(QSize(0, kEntryHeight));
    }
    // The list shows every entry without scrolling: six entries of 48 pixels and 2 spare make 290.
    // The scroll bar is off, so the height must follow the table's size.
    _entries->setFixedHeight(kEntryHeight * static_cast<int>(entries().size()) + 2);
    _entries->setCurrentRow(0);
    column->addWidget(_entries);

    connect(_entries, &QListWidget::itemClicked, this, &AddRecordSheet::_onItemChosen);
    connect(_entries, &QListWidget::itemActivated, this, &AddRecordSheet::_onItemChosen);
}

// Works out the final rectangle in screen coordinates, as a popup is a top-level window. In a
// window 1000 pixels wide the sheet is 640 wide and starts 180 from the left edge; a window
// narrower than 640 is filled across.
void AddRecordSheet::open()
{
    const QPoint windowTopLeft = _window->mapToGlobal(QPoint(0, 0));
    const int width = std::min(_window->width(), kMaxSheetWidth);
    const int height = sizeHint().height();
    const int x = windowTopLeft.x() + (_window->width() - width) / 2;
    const int bottom = windowTopLeft.y() + _window->height();
    const QRect shown(x, bottom - height, width, height);

    // Starts as a strip one pixel high on the window's bottom edge, from which the animation grows
    // it upwards to its full height.
    setGeometry(QRect(x, bottom - 1, width, 1));
    show();
    _entries->setFocus(Qt::PopupFocusReason);

    auto* rise = new QPropertyAnimation(this, "geometry", this);
    rise->setDuration(kRiseDurationMs);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    rise->setStartValue(geometry());
    rise->setEndValue(shown);
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

QStringList AddRecordSheet::entryTexts() const
{
    QStringList texts;
    for (int row = 0; row < _entries->count(); ++row)
        texts.append(_entries->item(row)->text());
    return texts;
}

// Does nothing when no entry has exactly this text.
void AddRecordSheet::choose(const QString& entryText)
{
    const auto found = _entries->findItems(entryText, Qt::MatchExactly);
    if (!found.isEmpty())
        _onItemChosen(found.first());
}

void AddRecordSheet::_onItemChosen(QListWidgetItem* item)
{
    // A click may also count as activation: act once.
    if (_chosen || !item)
        return;
    // Set before close(), so a second signal for the same click finds the choice already made.
    _chosen = true;
    const QString kind = item->data(kKindRole).toString();
    // Deletion on close is deferred to the event loop, so the sheet still exists for the emit
    // below.
    close();
    emit kindChosen(kind);
}
