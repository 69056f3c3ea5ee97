#pragma once

#include "core/records/person_record.h"
#include "ui/views/record_view.h"

// The card of a person. Its title is made from the person's names, so it is not edited here.
class PersonView : public RecordView
{
    Q_OBJECT

public:
    explicit PersonView(std::shared_ptr<Person> person, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Person> person() const { return _person; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Person> _person;
};
