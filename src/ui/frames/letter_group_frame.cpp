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

// A record of the group that cannot be loaded fails the reading, as it always has.
QCoro::Task<RecordListing> loadGroupPart(std::shared_ptr<Store> store, QList<IndexRecordPtr> rows)
{
    RecordListing listing;
    listing.records = co_await lists::loadRows(std::move(store), std::move(rows));
    co_return listing;
}

} // namespace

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
    _rail->setCurrentIndex(_selectedGroup);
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
    _railArea->setStyleSheet(QStringLiteral("QScrollArea#letterGroupRailArea, NavigationRail#letterGroupRail"
                                            " { background-color: %1; }")
                                 .arg(surface));
}

void LetterGroupFrame::selectGroup(int group)
{
    if (group < 0 || group >= lists::letterGroups().size())
        return;
    setSelectedGroup(group);
    startLoading();
}

void LetterGroupFrame::setSelectedGroup(int group)
{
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
    if (first)
        _list->append(generation, first, true);
    const auto store = AppState::instance().store();
    const QString label = lists::letterGroups().at(_selectedGroup);
    _list->setEmptyText(_look.emptyGroupText.arg(label));
    try {
        QList<IndexRecordPtr> rows;
        for (const QChar letter : label)
            rows += co_await lists::rowsOfLetter(store, _look.kind, letter);
        if (!self || !_list->isLatest(generation))
            co_return;
        const listed_parts::Loader load = [store](QList<IndexRecordPtr> part) {
            return loadGroupPart(store, std::move(part));
        };
        // Organizations show all at once: one part.
        const qsizetype firstPart = _look.showEachLetter ? listed_parts::kFirstPart : rows.size();
        const bool whole = co_await listed_parts::appendInParts(_list, generation, std::move(rows), load,
                                                                getLogger(_look.loggerName), {}, firstPart);
        if (!self || !whole)
            co_return;
    } catch (...) {
        // The cards read so far stay; those of the group shown before go.
        if (self)
            _list->finishReading(generation);
        throw;
    }
    _list->finishReading(generation);
    emit groupShown();
}

QCoro::Task<void> LetterGroupFrame::createAndShow()
{
    QPointer<LetterGroupFrame> self(this);
    const KSRecordPtr record = co_await CreateRecordDialog::show(this, _look.createKind);
    if (!record || !self)
        co_return;
    const QString initial = record->title().left(1).toUpper();
    const QStringList& groups = lists::letterGroups();
    for (int group = 0; group < groups.size(); ++group) {
        if (!initial.isEmpty() && groups.at(group).contains(initial))
            setSelectedGroup(group);
    }
    co_await loadGroup();
    if (self)
        _list->reveal(_list->rowOf(record->id()));
}
