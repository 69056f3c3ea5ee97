#pragma once

#include "core/interop/vcard.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class Organization;
class Person;

// Raised for a card that cannot become a record (no name to give it); the message says why.
class CardContentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How people and organizations map onto vCards and back. Pure: the importer and exporter do the
// store work around it.
namespace vcard_people {

// What a person's card carries besides the person's own fields.
struct PersonExtras
{
    std::optional<QString> photoBase64; // the stored "image" entry
    QString managerId; // empty when the person has no manager
    QStringList memberOf; // titles of the organizations the person is a member of
};

vcard::Card personCard(const Person& person, const PersonExtras& extras);
vcard::Card orgCard(const Organization& organization);

// A card as Orlyth reads it. Everything without a field of its own is in notesText, so nothing of
// the card is lost.
struct Contact
{
    QString kind; // RecordKind::Person or RecordKind::Org
    QString uid; // as the card gives it; empty when it gives none
    QString displayName; // FN, or the names
    // A person's fields.
    QString firstName;
    QString lastName;
    QString middleName;
    QString workTitle;
    QString company;
    QString email;
    QString workPhone;
    QString mobilePhone;
    QString website;
    QString birthday;
    QStringList organizations; // every ORG name, in the card's order
    QString managerUid; // of RELATED;TYPE=co-worker
    // An organization's own field.
    QString description;
    // Both kinds.
    QString notesText;
    QString photoBase64; // empty when the card has no embedded photo that can be read
};

// Throws CardContentError for a card that names no one.
Contact contactFromCard(const vcard::Card& card);

// The record id an Orlyth export wrote as "urn:uuid:<id>", if the UID is one.
std::optional<QString> exportedRecordId(const QString& uid);

// The media type of an image from its first bytes (PNG, JPEG, GIF, WebP, BMP).
QString imageMediaType(const QByteArray& image);

} // namespace vcard_people
