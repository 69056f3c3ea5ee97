#pragma once

#include "core/records/ks_record.h"

#include <array>

// A person of the address book. The title follows the names: "Last, First", or whichever is set.
class Person final : public KSRecord
{
public:
    explicit Person(Origin origin = Origin::New);

    const QString& firstName() const { return _firstName; }
    const QString& lastName() const { return _lastName; }
    const QString& middleName() const { return _middleName; }
    const QString& workTitle() const { return _workTitle; }
    const QString& company() const { return _company; }
    const QString& email() const { return _email; }
    const QString& workPhone() const { return _workPhone; }
    const QString& mobilePhone() const { return _mobilePhone; }
    const QString& website() const { return _website; }
    const QString& birthday() const { return _birthday; }
    const QString& notes() const { return _notes; }

    // The name setters also set the title.
    void setFirstName(const QString& firstName);
    void setLastName(const QString& lastName);
    void setMiddleName(const QString& middleName);
    void setWorkTitle(const QString& workTitle);
    void setCompany(const QString& company);
    void setEmail(const QString& email);
    void setWorkPhone(const QString& workPhone);
    void setMobilePhone(const QString& mobilePhone);
    void setWebsite(const QString& website);
    void setBirthday(const QString& birthday);
    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Person"); }
    bool isStorable() const override { return true; }
    // "Person must have first and last name" while either is empty.
    QString saveRefusal() const override;
    // Throws std::runtime_error("First name is required") when the first name is empty.
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong; all eleven are required.
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);
    // Sets the title from the names, as the name setters do, without asking for a save.
    void updateTitleFromNames();

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    struct StoredField
    {
        const char* key;
        QString Person::*member;
    };
    static const std::array<StoredField, 11>& storedFields();

    void setField(QString Person::*member, const QString& value);
    void setName(QString Person::*member, const QString& value);

    QString _firstName;
    QString _lastName;
    QString _middleName;
    QString _workTitle;
    QString _company;
    QString _email;
    QString _workPhone;
    QString _mobilePhone;
    QString _website;
    QString _birthday;
    QString _notes;
};

using PersonPtr = std::shared_ptr<Person>;
