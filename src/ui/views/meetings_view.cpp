/*
 * Lists the records linked to a person as attendee in a two-column table and opens the one the
 * user picks. _readMeetings fetches the list asynchronously, _rebuild draws it, and _open maps a
 * row back to its record. Table rows and _meetings share the same index, so sorting the table on
 * its own would open the wrong record. The coroutine can outlive the widget, so it checks a
 * QPointer after waiting.
 */
#include "ui/views/meetings_view.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/store/store.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/views/card_heading.h"
#include "ui/widgets/views/reread_when_shown.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

MeetingsView::MeetingsView(std::shared_ptr<Person> person, QWidget* parent)
    : QFrame(parent)
    , _person(std::move(person))
    , _table(new QTableWidget(0, 2, this))
    , _empty(new EmptyState(_table))
{
    setObjectName(QStringLiteral("meetingsView"));
    setProperty("orlythRole", QStringLiteral("card"));

    QLabel* heading = createCardHeading(tr("Meetings"), this);
    heading->setObjectName(QStringLiteral("meetingsHeading"));

    _empty->setObjectName(QStringLiteral("noMeetings"));
    _empty->setText(tr("No meetings found."));

    _table->setObjectName(QStringLiteral("meetingsTable"));
    _table->setHorizontalHeaderLabels({ tr("Title"), tr("Date") });
    QFont headerFont = _table->horizontalHeader()->font();
    headerFont.setBold(true);
    _table->horizontalHeader()->setFont(headerFont);
    // The title takes the room; the date column is only as wide as a date.
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A single click opens from the underlined title alone, so clicking the date merely selects
    // the row; activation, such as pressing Enter, opens from either column.
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            _open(row);
    });
    connect(_table, &QTableWidget::cellActivated, this, [this](int row, int) { _open(row); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(heading);
    layout->addWidget(_table, 1);

    new RereadWhenShown(this, [this] { _readMeetings(); });
    // Fills the table for the first time. The returned task is dropped, since the coroutine runs
    // on without being awaited.
    _readMeetings();
}

QCoro::Task<void> MeetingsView::_readMeetings()
{
    QPointer<MeetingsView> self(this);
    // Copied before the wait, because members must not be touched afterwards until self has been
    // checked.
    const QString id = _person->id();
    try {
        const auto store = AppState::instance().store();
        QList<IndexRecordPtr> meetings = co_await store->getLinksBySourceAndTargetId(id, LinkTag::Attendee);
        if (!self)
            co_return;
        // Replaced only after a successful read; on an error the earlier list stays and is drawn
        // again.
        _meetings = std::move(meetings);
    } catch (const std::exception& error) {
        getLogger(QStringLiteral("MeetingsView"))
            .error(QStringLiteral("Reading the meetings of %1 failed: %2")
                       .arg(id, QString::fromUtf8(error.what())));
        if (!self)
            co_return;
    }
    // _rebuild looks at _read to decide on the empty text, so it is set first.
    _read = true;
    _rebuild();
    emit meetingsShown();
}

void MeetingsView::_rebuild()
{
    // Nothing is said before the answer is in, so an empty list is never claimed too early.
    _empty->showWhen(_read && _meetings.isEmpty());
    // Going through zero rows deletes the old items, so no cell of the previous list remains.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(_meetings.size()));
    for (int row = 0; row < _meetings.size(); ++row) {
        const IndexRecordPtr& meeting = _meetings[row];
        auto* title = new QTableWidgetItem(meeting->title());
        QFont font = title->font();
        font.setUnderline(true);
        title->setFont(font);
        title->setForeground(palette().color(QPalette::Link));
        title->setToolTip(tr("Open %1").arg(meeting->title()));
        _table->setItem(row, 0, title);
        // The date shown is the one on which the record was created.
        _table->setItem(row, 1, new QTableWidgetItem(date_time::shownDateOfMillis(meeting->createDate())));
    }
}

void MeetingsView::_open(int row)
{
    if (row >= 0 && row < _meetings.size())
        RecordViewDialog::show(this, _meetings[row]->id());
}
