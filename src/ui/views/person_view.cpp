#include "ui/views/person_view.h"

#include "ui/widgets/views/record_tabs.h"

PersonView::PersonView(std::shared_ptr<Person> person, bool expanded, QWidget* parent)
    : RecordView(person, expanded, kindLook(), parent)
    , _person(std::move(person))
{ }

RecordKindLook PersonView::kindLook()
{
    return { QStringLiteral("Person"), QStringLiteral("person"), false };
}

QWidget* PersonView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addSharedTabs(_person);
    return tabs;
}
