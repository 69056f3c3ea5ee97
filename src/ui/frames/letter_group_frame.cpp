/*
 * Runs a page that lists the records of one letter group beside a rail for choosing the group.
 * Selecting a group or creating a record ends in loadGroup, which asks for index rows letter by
 * letter and appends them unread, while the list reads the records of cards near the view. A
 * reading holds a generation number and stops after a wait if the page is gone or a newer reading
 * has begun. Work started without waiting goes through runLogged, which logs its failures.
 */
#include "ui/frames/letter_group_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/lists/group_lists.h"
#include "ui/frames/frame_header.h"
#include "ui/frames/listed_parts.h"
#include "ui/frames/record_list.h"
#include "ui/shell/navigation_rail.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/dialogs/create_record_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

void runLogged(QPointer<LetterGroupFrame> frame, std::function<QCoro::Task<void>()> action,
               QString loggerName)
{
    // The lambda captures nothing and takes everything as parameters, because a coroutine keeps
    // its parameters until it ends but not the captures of the temporary lambda it came from.
    // Holding the action this way also keeps alive what the action itself captured, such as the
    // record given to startLoading.
    [](QPointer<LetterGroupFrame> frame, std::function<QCoro::Task<void>()> action,
       QString loggerName) -> QCoro::Task<void> {
        try {
            if (frame)
                co_await action();
        } catch (const std::exception& error) {
            getLogger(loggerName).error(QString::fromUtf8(error.what()));
        }
    }(std::move(frame), std::move(action), std::move(loggerName));
}

} // namespace

// The look is declared before the widgets and so is filled first; the header takes its title from
// the member, as the parameter has been moved from. No reading starts here: that is left to the
// subclass.
LetterGroupFrame::LetterGroupFrame(Look look, QWidget* parent)
    : QWidget(parent)
    , _look(std::move(look))
    , _header(new FrameHeader(_look.title, this))
    , _rail(new NavigationRail)
    , _railArea(new QScrollArea(this))
    , _list(new RecordList(this))
{
    _addButton = _header->addIconButton(QStringLiteral("add"), tr("Add"), true);
    _addButton->setObjectName(QStringLiteral("addRecordButton"));
    connect(_addButton, &QToolButton::clicked, this, [this] {
        runLogged(
            this, [this] { return addRecord(); }, _look.loggerName);
    });

    _rail->setObjectName(QStringLiteral("letterGroupRail"));
    _rail->setAttribute(Qt::WA_StyledBackground);
    for (const QString& label : lists::letterGroups())
        _rail->addDestination(_look.groupIcon, label);
    // Set before the signal is connected, so that building the rail cannot start a reading.
    _rail->setCurrentIndex(_selectedGroup);
    // In a lower window the rail keeps this height and scrolls inside its area instead of being
    // squeezed.
    _rail->setMinimumHeight(kRailHeight);
    connect(_rail, &NavigationRail::destinationSelected, this, &LetterGroupFrame::selectGroup);

    _railArea->setObjectName(QStringLiteral("letterGroupRailArea"));
    _railArea->setFrameShape(QFrame::NoFrame);
    _railArea->setWidgetResizable(true);
    _railArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _railArea->setWidget(_rail);
    _railArea->setFixedWidth(_rail->sizeHint().width() + 16);
    _updateRailColour();
    connect(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied, this,
            &LetterGroupFrame::_updateRailColour);

    auto* divider = new QFrame(this);
    divider->setProperty("orlythRole", QStringLiteral("divider"));
    divider->setFixedWidth(1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(_railArea);
    body->addWidget(divider);
    body->addWidget(_list, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addLayout(body, 1);
}

// The list records its cards' expanded flags as it goes.
LetterGroupFrame::~LetterGroupFrame() = default;

void LetterGroupFrame::_updateRailColour()
{
    // The group rail sits on the surface colour, unlike the main rail.
    const QString surface = themeColors(appliedTheme()).scheme.surface.name();
    // The selectors use the object names set in the constructor, so the names have to be changed
    // in both places together.
    _railArea->setStyleSheet(QStringLiteral("QScrollArea#letterGroupRailArea, NavigationRail#letterGroupRail"
                                            " { background-color: %1; }")
                                 .arg(surface));
}

void LetterGroupFrame::selectGroup(int group)
{
    // Tested here as well, because setSelectedGroup throws on an index outside the groups while a
    // selection is meant to ignore it.
    if (group < 0 || group >= lists::letterGroups().size())
        return;
    setSelectedGroup(group);
    startLoading();
}

void LetterGroupFrame::setSelectedGroup(int group)
{
    // Throws before anything is changed, so the field and the rail keep showing the same group.
    if (group < 0 || group >= lists::letterGroups().size())
        throw std::out_of_range("No letter group has that index");
    _selectedGroup = group;
    _rail->setCurrentIndex(group);
}

void LetterGroupFrame::startLoading(KSRecordPtr first)
{
    if (!AppState::instance().hasStore())
        return;
    runLogged(
        this, [this, first] { return loadGroup(first); }, _look.loggerName);
}

QCoro::Task<void> LetterGroupFrame::loadGroup(KSRecordPtr first)
{
    QPointer<LetterGroupFrame> self(this);
    const quint64 generation = _list->startReading();
    const auto store = AppState::instance().store();
    const Logger logger = getLogger(_look.loggerName);
    // The rows hold index data; the records are read as their cards come near the view, and one
    // that cannot be read is reported and leaves the list.
    _list->setRecordReader(store, [store, logger](QList<IndexRecordPtr> rows) {
        return listed_parts::reported(store->loadListedRecords(std::move(rows)), logger);
    });
    // Appended before any row is asked for, which is what puts it at the top.
    if (first)
        _list->append(generation, first, true);
    // A copy taken before the first wait, so selecting another group meanwhile does not change the
    // letters this reading goes through.
    const QString label = lists::letterGroups().at(_selectedGroup);
    _list->setEmptyText(_look.emptyGroupText.arg(label));
    try {
        // One query for each letter, in label order: a label "ABC" would ask for A, then B, then
        // C, which gives the list its order by letter.
        for (const QChar letter : label) {
            QList<IndexRecordPtr> rows = co_await lists::rowsOfLetter(store, _look.kind, letter);
            if (!self || !_list->isLatest(generation))
                co_return;
            for (IndexRecordPtr& row : rows)
                _list->appendUnread(generation, std::move(row));
            // People show each letter's first cards before the next letter is asked for.
            if (_look.showEachLetter)
                co_await _list->readRowsNearView();
            // Tested a second time because reading the rows near the view may have waited since
            // the last test.
            if (!self || !_list->isLatest(generation))
                co_return;
        }
        co_await _list->readRowsNearView();
        if (!self || !_list->isLatest(generation))
            co_return;
    } catch (...) {
        // The cards read so far stay; those of the group shown before go.
        if (self)
            _list->finishReading(generation);
        // Passed on so that runLogged or an awaiting caller learns of the failure; groupShown is
        // not emitted on this path.
        throw;
    }
    _list->finishReading(generation);
    emit groupShown();
}

QCoro::Task<void> LetterGroupFrame::createAndShow()
{
    QPointer<LetterGroupFrame> self(this);
    const KSRecordPtr record = co_await CreateRecordDialog::show(this, _look.createKind);
    // Without a record from the dialog, the selection and the list stay as they are.
    if (!record || !self)
        co_return;
    const QString initial = record->title().left(1).toUpper();
    const QStringList& groups = lists::letterGroups();
    for (int group = 0; group < groups.size(); ++group) {
        // Every string contains the empty one, so without the first test an untitled record would
        // match each group in turn and end up selecting the last. A title "maria" gives "M" and
        // selects the group whose label holds that letter.
        if (!initial.isEmpty() && groups.at(group).contains(initial))
            setSelectedGroup(group);
    }
    // The record is not handed in as the first card, so it appears at its usual place among the
    // rows, and its row has to be looked up afterwards to reveal it.
    co_await loadGroup();
    if (self)
        _list->reveal(_list->rowOf(record->id()));
}
