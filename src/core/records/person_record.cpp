/*
 * Keeps a person's eleven texts and derives the title from the first and last name. One table of
 * keys and member pointers drives storedMap, fromJson and takeStoredFields, so the three cannot
 * disagree about the fields. Setters take one of two paths: setName for the two names that shape
 * the title, setField for the rest.
 */
#include "core/records/person_record.h"

#include "core/records/stored_form.h"

#include <stdexcept>

Person::Person(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Person;
}

// A new stored text needs an entry here and a larger array size in both declaration and
// definition. An entry too many does not compile, but one too few leaves a null key and a null
// member pointer at the end.
const std::array<Person::StoredField, 11>& Person::storedFields()
{
    static const std::array<StoredField, 11> fields { {
        { "firstName", &Person::_firstName },
        { "lastName", &Person::_lastName },
        { "middleName", &Person::_middleName },
        { "workTitle", &Person::_workTitle },
        { "company", &Person::_company },
        { "email", &Person::_email },
        { "workPhone", &Person::_workPhone },
        { "mobilePhone", &Person::_mobilePhone },
        { "website", &Person::_website },
        { "birthday", &Person::_birthday },
        { "notes", &Person::_notes },
    } };
    return fields;
}

void Person::setField(QString Person::*member, const QString& value)
{
    updateField(this->*member, value);
}

// Set directly, not through setTitle: a person without names keeps an empty title.
void Person::updateTitleFromNames()
{
    // "Doe" and "Ann" give "Doe, Ann"; "Ann" alone gives "Ann", and two empty names give an empty
    // title.
    if (_lastName.isEmpty())
        _title = _firstName;
    else if (_firstName.isEmpty())
        _title = _lastName;
    else
        _title = _lastName + QStringLiteral(", ") + _firstName;
}

void Person::setName(QString Person::*member, const QString& value)
{
    // Compared before the assignment, since afterwards the two would always be equal.
    const bool changed = this->*member != value;
    this->*member = value;
    updateTitleFromNames();
    // The title is already up to date when either notification goes out. suppressUpdates holds
    // back only notifyOnUpdate, which otherwise runs even for an equal value; change listeners
    // hear of real changes only.
    if (!suppressUpdates)
        notifyOnUpdate();
    if (changed)
        notifyChangeListeners();
}

void Person::setFirstName(const QString& firstName)
{
    setName(&Person::_firstName, firstName);
}

void Person::setLastName(const QString& lastName)
{
    setName(&Person::_lastName, lastName);
}

void Person::setMiddleName(const QString& middleName)
{
    // The middle name is not part of the title, so setField is enough.
    setField(&Person::_middleName, middleName);
}

void Person::setWorkTitle(const QString& workTitle)
{
    setField(&Person::_workTitle, workTitle);
}

void Person::setCompany(const QString& company)
{
    setField(&Person::_company, company);
}

void Person::setEmail(const QString& email)
{
    setField(&Person::_email, email);
}

void Person::setWorkPhone(const QString& workPhone)
{
    setField(&Person::_workPhone, workPhone);
}

void Person::setMobilePhone(const QString& mobilePhone)
{
    setField(&Person::_mobilePhone, mobilePhone);
}

void Person::setWebsite(const QString& website)
{
    setField(&Person::_website, website);
}

void Person::setBirthday(const QString& birthday)
{
    setField(&Person::_birthday, birthday);
}

void Person::setNotes(const QString& notes)
{
    setField(&Person::_notes, notes);
}

void Person::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    auto& person = static_cast<Person&>(loaded);
    for (const StoredField& field : storedFields())
        this->*field.member = std::move(person.*field.member);
}

QString Person::saveRefusal() const
{
    if (_firstName.isEmpty() || _lastName.isEmpty())
        return QStringLiteral("Person must have first and last name");
    return {};
}

OrderedJson Person::storedMap() const
{
    OrderedJson map = toMap();
    // Looser than saveRefusal: a person with a first name but no last name is refused there, yet
    // still gets a map here.
    if (_firstName.isEmpty())
        throw std::runtime_error("First name is required");
    for (const StoredField& field : storedFields())
        map[field.key] = stored_form::text(this->*field.member);
    return map;
}

void Person::fromJson(const QString& json)
{
    fromJson(parseObject(json));
}

void Person::fromJson(const OrderedJson& map)
{
    fromMap(map);
    // Assigning the names here does not rebuild the title; that takes a separate call to
    // updateTitleFromNames.
    for (const StoredField& field : storedFields())
        this->*field.member = stored_form::requireString(map, field.key);
}
