#pragma once

#include "core/records/person_record.h"
#include "ui/views/person_form.h"
#include "ui/views/record_view.h"

#include <QPointer>

// The card of a person: the tabs "Person" (the contact form), "Notes", "Meetings", "Attachments"
// and "Links". Its title is made from the names and follows them as they are typed, in any view of
// the person; while both names are empty the header keeps the last title the person was stored with.
class PersonView : public RecordView
{
    Q_OBJECT

public:
    explicit PersonView(std::shared_ptr<Person> person, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Person> person() const { return _person; }
    // The form on the "Person" tab while the body shows it.
    PersonForm* form() const { return _form; }

protected:
    QWidget* createContent() override;
    void recordSaved() override;
    // The names may have changed: the header follows them.
    void recordChanged() override;

private:
    void _showNames();

    std::shared_ptr<Person> _person;
    QString _storedTitle;
    QPointer<PersonForm> _form;
};
