/*
 * Builds a person's card and keeps its header in step with the names. Both recordChanged and the
 * constructor go through _showNames, which falls back on _storedTitle; recordSaved renews that
 * fallback.
 */
#include "ui/views/person_view.h"

#include "ui/views/meetings_view.h"
#include "ui/views/person_form.h"
#include "ui/widgets/views/record_tabs.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kFormMaxWidth = 900;

} // namespace

// The base class is initialised first and gets a copy of the pointer, so moving it into _person
// afterwards is fine.
PersonView::PersonView(std::shared_ptr<Person> person, bool expanded, QWidget* parent)
    : RecordView(person, expanded, kindLook(), parent)
    , _person(std::move(person))
{
    // A person that cannot be saved yet has no title worth falling back on, so _storedTitle stays
    // empty.
    if (_person->canBeSaved())
        _storedTitle = _person->title();
    _showNames();
}

RecordKindLook PersonView::kindLook()
{
    return { QStringLiteral("Person"), QStringLiteral("person"), false };
}

QWidget* PersonView::createContent()
{
    auto* tabs = new RecordTabs;

    // The form sits at the top left, no wider than reads well; the page scrolls when the card is smaller.
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("personPage"));
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    _form = new PersonForm(_person, content);
    _form->setMaximumWidth(kFormMaxWidth);
    column->addWidget(_form, 0, Qt::AlignTop);
    column->addStretch(1);
    page->setWidget(content);

    tabs->addTab(page, tr("Person"));
    tabs->addNotesTab(_person);
    tabs->addTab(new MeetingsView(_person), tr("Meetings"));
    tabs->addAttachmentsTab(_person);
    tabs->addLinksTab(_person);
    return tabs;
}

void PersonView::recordChanged()
{
    _showNames();
}

void PersonView::recordSaved()
{
    _storedTitle = _person->title();
}

void PersonView::_showNames()
{
    const QString& title = _person->title();
    // With the title erased, the header shows the last stored one, or the kind's label if there is
    // none.
    if (!title.isEmpty())
        showTitle(title);
    else
        showTitle(_storedTitle.isEmpty() ? look().label : _storedTitle);
}
