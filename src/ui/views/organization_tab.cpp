/*
 * Shows an organization's description and members, and lets the user choose, clear and open its
 * parent and open its children. Actions that wait for the store or a dialog are coroutines started
 * through runLogged, which logs their errors. load reads the parent and the children and draws
 * them in one go; searchParent and clearParent change the field and the link directly. All three
 * raise _generation, so a load that resumes after a newer action drops its result. load,
 * searchParent and openParent hold a QPointer because the tab can be destroyed while they wait.
 */
#include "ui/views/organization_tab.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/lists/group_lists.h"
#include "core/records/link_rules.h"
#include "core/store/store.h"
#include "ui/theme/icons.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/description_field.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/card_heading.h"
#include "ui/widgets/views/linked_records_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kLoggerName = QStringLiteral("OrgView");

QFrame* createCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty("orlythRole", QStringLiteral("card"));
    return card;
}

QToolButton* createIconButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setProperty("orlythRole", QStringLiteral("iconButton"));
    button->setIcon(icons::icon(ligature));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Runs an action of the tab; a failure is logged and the tab keeps what it shows.
void runLogged(QPointer<OrganizationTab> tab, std::function<QCoro::Task<void>(OrganizationTab*)> action)
{
    // The lambda captures nothing and takes its state as parameters: these live in the coroutine
    // frame, while captures would vanish with the temporary lambda at the end of the statement.
    // The frame also keeps action alive until the awaited task ends.
    [](QPointer<OrganizationTab> tab,
       std::function<QCoro::Task<void>(OrganizationTab*)> action) -> QCoro::Task<void> {
        try {
            if (tab)
                co_await action(tab);
        } catch (const std::exception& error) {
            getLogger(kLoggerName).error(QString::fromUtf8(error.what()));
        }
    }(std::move(tab), std::move(action));
}

} // namespace

OrganizationTab::OrganizationTab(OrganizationPtr organization, QWidget* parent)
    : QFrame(parent)
    , _organization(std::move(organization))
    , _descriptionField(new DescriptionField(
          RecordText::of(_organization, &Organization::description, &Organization::setDescription),
          kDescriptionMaxLines))
    , _members(new LinkedRecordsView(_organization, LinkedRecordsKind::members(kLoggerName)))
{
    setObjectName(QStringLiteral("organizationTab"));
    // The parent archived, restored or renamed elsewhere, or children added, are read again.
    _storeSubscription = AppState::instance().addStoreListener([this] {
        // A hidden tab skips the reading, since showEvent loads again when the tab comes back.
        if (isVisible())
            runLogged(this, [](OrganizationTab* tab) { return tab->load(); });
    });

    QFrame* descriptionCard = createCard(this);
    auto* label = new QLabel(tr("Description"), descriptionCard);
    label->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    label->setBuddy(_descriptionField);
    auto* descriptionLayout = new QVBoxLayout(descriptionCard);
    descriptionLayout->setContentsMargins(12, 8, 12, 8);
    descriptionLayout->addWidget(label);
    descriptionLayout->addWidget(_descriptionField);
    auto* left = new QVBoxLayout;
    left->addWidget(descriptionCard);
    left->addStretch(1);

    _members->setParent(this);
    _members->setFixedHeight(kMembersHeight);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(_buildParentCard());
    right->addWidget(_members);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
}

// Creates the widgets and the child column that load, _showChildren and clearParent write to, so
// the constructor must call it before a load can run.
QWidget* OrganizationTab::_buildParentCard()
{
    QFrame* card = createCard(this);

    auto* caption = new QLabel(tr("Parent Organization"), card);
    caption->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    _parentField = new QLineEdit(card);
    _parentField->setObjectName(QStringLiteral("parentOrganizationField"));
    _parentField->setAccessibleName(tr("Parent Organization"));
    _parentField->setToolTip(tr("Open the parent organization"));
    _parentField->setReadOnly(true);
    _parentField->setFrame(false);
    // Not typed into and not focused by a click; Tab reaches it so Enter can open the parent.
    _parentField->setFocusPolicy(Qt::TabFocus);
    _parentField->setCursor(Qt::PointingHandCursor);
    // A line edit has no signal for a click; eventFilter turns clicks and keys on it into
    // openParent.
    _parentField->installEventFilter(this);
    caption->setBuddy(_parentField);
    _parentArchived = new ArchivedChip(card);
    _parentArchived->hide();

    _searchButton = createIconButton(QStringLiteral("search"), tr("Choose the parent organization"), card);
    _searchButton->setObjectName(QStringLiteral("searchParentButton"));
    connect(_searchButton, &QToolButton::clicked, this,
            [this] { runLogged(this, [](OrganizationTab* tab) { return tab->searchParent(); }); });
    _clearButton = createIconButton(QStringLiteral("clear"), tr("Clear the parent organization"), card);
    _clearButton->setObjectName(QStringLiteral("clearParentButton"));
    connect(_clearButton, &QToolButton::clicked, this, &OrganizationTab::clearParent);

    auto* parentRow = new QHBoxLayout;
    parentRow->setSpacing(4);
    parentRow->addWidget(_parentField, 1);
    parentRow->addWidget(_parentArchived, 0, Qt::AlignVCenter);
    parentRow->addWidget(_searchButton);
    parentRow->addWidget(_clearButton);

    QLabel* heading = createCardHeading(tr("Child Organizations"), card);
    heading->setObjectName(QStringLiteral("childOrganizationsHeading"));

    auto* childArea = new QScrollArea(card);
    childArea->setObjectName(QStringLiteral("childOrganizationsList"));
    childArea->setFrameShape(QFrame::NoFrame);
    childArea->setWidgetResizable(true);
    childArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    childArea->setFixedHeight(kChildListHeight);
    auto* childContent = new QWidget;
    _childColumn = new QVBoxLayout(childContent);
    _childColumn->setContentsMargins(0, 0, 0, 0);
    _childColumn->setSpacing(0);
    // This stretch stays the last item and keeps the rows at the top; _showChildren inserts in
    // front of it and leaves it in place.
    _childColumn->addStretch(1);
    childArea->setWidget(childContent);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addLayout(parentRow);
    layout->addSpacing(8);
    layout->addWidget(heading);
    layout->addWidget(childArea);
    return card;
}

QList<QPushButton*> OrganizationTab::childButtons() const
{
    QList<QPushButton*> buttons;
    for (int i = 0; i < _childColumn->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(_childColumn->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

// The load waits until control is back in the event loop, after the show event has been handled.
// With this as its context, the timer does nothing if the tab is destroyed first.
void OrganizationTab::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Coming back to the tab reads afresh; the window reappearing does not.
    if (!event->spontaneous())
        QTimer::singleShot(0, this,
                           [this] { runLogged(this, [](OrganizationTab* tab) { return tab->load(); }); });
}

// Left button release, Return, Enter and Space on the parent field open the parent and are
// consumed. Other events, such as a right click or the Tab key, go on to the base class and keep
// their usual effect.
bool OrganizationTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _parentField) {
        bool open = false;
        if (event->type() == QEvent::MouseButtonRelease)
            open = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            open = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        if (open) {
            runLogged(this, [](OrganizationTab* tab) { return tab->openParent(); });
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// An empty id means no parent: load then shows a blank field and openParent does nothing.
QString OrganizationTab::_parentId() const
{
    return link_rules::currentTarget(*_organization, LinkTag::ParentOrg)->_recordId;
}

QCoro::Task<QList<IndexRecordPtr>> OrganizationTab::_fetchChildOrgs(QString id)
{
    co_return co_await lists::childrenOf(AppState::instance().store(), std::move(id));
}

// Suppose this load takes generation 5 and clearParent raises the counter to 6 during a wait: on
// resuming, 5 differs from 6 and the result is dropped, so the old title cannot return.
// Overlapping loads are settled the same way, the latest one winning.
QCoro::Task<void> OrganizationTab::load()
{
    QPointer<OrganizationTab> self(this);
    const quint64 generation = ++_generation;
    // Read before the first co_await: the tab may be gone when it resumes.
    const QString id = _organization->id();
    const QString parentId = _parentId();
    QString parentTitle;
    bool parentArchived = false;
    if (!parentId.isEmpty()) {
        // A parent gone from the index is said so, and can be cleared.
        const IndexRecordPtr parent = co_await AppState::instance().store()->getIndexRecord(parentId);
        parentTitle = parent ? parent->title() : LinkedRecordsView::missingRecordText();
        parentArchived = parent && !parent->active();
    }
    QList<IndexRecordPtr> children = co_await _fetchChildOrgs(id);
    // self is tested first, because _generation cannot be read once the tab is destroyed. From
    // here on nothing waits, so the parent and the children change together.
    if (!self || generation != _generation)
        co_return;
    _parentField->setText(parentTitle);
    _parentArchived->setVisible(parentArchived);
    _childOrgs = std::move(children);
    _showChildren();
    ++_readCount;
    emit loaded();
}

// Removes all items but the trailing stretch, then inserts one button per child before it. With
// three children the buttons take places 0 to 2 and the stretch moves to 3.
void OrganizationTab::_showChildren()
{
    while (_childColumn->count() > 1) {
        // takeAt only detaches the item, so the widget and the item are each deleted here.
        QLayoutItem* item = _childColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const IndexRecordPtr& child : _childOrgs) {
        auto* open = new QPushButton(child->title());
        open->setObjectName(QStringLiteral("childOrganization"));
        open->setProperty("orlythRole", QStringLiteral("listRow"));
        open->setToolTip(child->title());
        open->setFlat(true);
        open->setAutoDefault(false);
        open->setCursor(Qt::PointingHandCursor);
        // The id is captured by value, as child refers to an entry of _childOrgs, which the next
        // load replaces.
        connect(open, &QPushButton::clicked, this,
                [this, id = child->id()] { RecordViewDialog::show(this, id); });
        _childColumn->insertWidget(row++, open);
    }
}

// Lets the user choose a parent, checks the choice and only then stores it. The tab can vanish
// during the dialog or the check, so self is tested after both waits; a cancelled dialog changes
// nothing.
QCoro::Task<void> OrganizationTab::searchParent()
{
    QPointer<OrganizationTab> self(this);
    const auto chosen = co_await SearchRecordDialog::show(this, RecordKind::Org, _organization->id());
    if (!self || !chosen)
        co_return;
    const std::optional<QString> cycle
        = co_await link_rules::parentCycle(AppState::instance().store(), _organization, chosen->id);
    if (!self)
        co_return;
    // A text from parentCycle refuses the choice; it is shown to the user, and field and link stay
    // as they were.
    if (cycle) {
        showSnackbar(this, *cycle);
        co_return;
    }
    // A reading still under way must not put back the earlier parent's title.
    ++_generation;
    _parentField->setText(chosen->title);
    _parentArchived->hide();
    link_rules::setSingleTarget(*_organization, { chosen->id, chosen->type, {} }, LinkTag::ParentOrg);
}

// Runs without waiting, so it needs no QPointer; raising _generation makes a load under way drop
// the title it was about to show.
void OrganizationTab::clearParent()
{
    ++_generation;
    _parentField->clear();
    _parentArchived->hide();
    link_rules::clearSingleTarget(*_organization, LinkTag::ParentOrg);
}

QCoro::Task<void> OrganizationTab::openParent()
{
    QPointer<OrganizationTab> self(this);
    // The id comes from the organization's link and not from the field, whose text may be the
    // notice for a missing record.
    const QString parentId = _parentId();
    if (parentId.isEmpty())
        co_return;
    const IndexRecordPtr parent = co_await AppState::instance().store()->getIndexRecord(parentId);
    if (!self || !parent)
        co_return;
    RecordViewPage::show(this, parentId);
}
