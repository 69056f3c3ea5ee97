/*
 * Turns person and organization records into lists of vCard properties, and a parsed card back
 * into one Contact. The writing side appends properties in a fixed order, the optional ones just
 * when they have a value. The reading side gathers group labels first, then walks the properties,
 * fills the Contact's fields and turns what fits no field into labelled lines of its notes. Both
 * sides depend on the same markers: the member type on ORG, co-worker on RELATED, the description
 * property and urn:uuid UIDs. A card that cannot make a record ends in a CardContentError. Nothing
 * here touches the store or a file.
 */
#include "core/interop/vcard_people.h"

#include "core/interop/import_items.h"
#include "core/records/ks_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>

namespace vcard_people {

namespace {

using vcard::Parameter;
using vcard::Property;

// The extension property that carries an organization's description: orgCard writes it and
// contactFromCard reads it back, so a new name here would turn the descriptions in cards already
// exported into plain note lines.
const QString kDescriptionProperty = QStringLiteral("X-ORLYTH-DESCRIPTION");
// The TYPE on an ORG that stands for a membership alone. contactFromCard skips such an ORG when it
// looks for the company.
const QString kMemberType = QStringLiteral("member");

using import_items::plainNotes;

// Gives the UTC time as the 16 characters of a REV value: 0 becomes 19700101T000000Z.
QString revision(qint64 millis)
{
    // Worked out by hand: QDateTime's time zone and its formatting through the calendar were a good
    // part of making each card.
    constexpr qint64 kMillisPerDay = 24 * 60 * 60 * 1000;
    // The Julian day number of 1970-01-01, which turns days since the epoch into a QDate.
    constexpr qint64 kJulianDayOfEpoch = 2440588;
    qint64 days = millis / kMillisPerDay;
    qint64 ofDay = millis % kMillisPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder. For -1 ms,
    // days is 0 and ofDay is -1; the step back gives day -1 and 86399999 ms, which is
    // 19691231T235959Z.
    if (ofDay < 0) {
        ofDay += kMillisPerDay;
        --days;
    }
    const QDate day = QDate::fromJulianDay(kJulianDayOfEpoch + days);
    // The quick path holds for four-digit years only: a fifth digit or a minus sign would break
    // the fixed width of 16 that the buffer and the return below count on.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
            .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const int seconds = static_cast<int>(ofDay / 1000);
    // 16 characters and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", day.year(), day.month(), day.day(),
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text, 16);
}

// The form that exportedRecordId takes apart again; the two must change together.
QString uidOf(const QString& id)
{
    return QStringLiteral("urn:uuid:") + id;
}

// Takes the text unescaped and escapes it here, so callers must not escape it first. Empty text
// adds no property at all.
void addText(vcard::Card& card, const QString& name, const QString& text,
             const QList<Parameter>& parameters = {})
{
    if (!text.isEmpty())
        card.properties.append(vcard::property(name, vcard::escapeText(text), parameters));
}

// A stored 1985-04-12 is written as 19850412. Text that is no such date, like "spring 1985", is
// still written, marked VALUE=text so that birthdayOf hands it back untouched.
void addBirthday(vcard::Card& card, const QString& birthday)
{
    if (birthday.isEmpty())
        return;
    const QDate date = QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        card.properties.append(
            vcard::property(QStringLiteral("BDAY"), date.toString(QStringLiteral("yyyyMMdd"))));
    else
        addText(card, QStringLiteral("BDAY"), birthday,
                { { QStringLiteral("VALUE"), { QStringLiteral("text") } } });
}

// Brings a BDAY to the stored form yyyy-MM-dd where it is a full date: 19850412T000000Z loses its
// time part and becomes 1985-04-12.
QString birthdayOf(const Property& property)
{
    const QString text = property.text().trimmed();
    if (property.parameterValues(QStringLiteral("VALUE"))
            .contains(QStringLiteral("text"), Qt::CaseInsensitive))
        return text;
    const QString day = text.contains(QLatin1Char('T')) ? text.left(text.indexOf(QLatin1Char('T'))) : text;
    for (const QString& format : { QStringLiteral("yyyyMMdd"), QStringLiteral("yyyy-MM-dd") }) {
        const QDate date = QDate::fromString(day, format);
        if (date.isValid())
            return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // No full date, for example --0412 without a year. The whole text is returned rather than the
    // part before a T, so that nothing of it is lost.
    return text;
}

// Needed before strict Base64 decoding, which stops at a space or line break, and before the data
// is put into a data URI.
QString withoutWhitespace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The embedded image of a PHOTO as Base64; nothing for a linked one, which is never fetched.
// Throws CardContentError for embedded data that is not Base64.
std::optional<QString> embeddedPhoto(const Property& property)
{
    const QStringList encodings = property.parameterValues(QStringLiteral("ENCODING"));
    QByteArray decoded;
    // Strict on purpose: a character outside the Base64 alphabet fails the photo instead of being
    // skipped, and so does data that decodes to nothing.
    const auto fromBase64 = [](const QString& data) {
        const auto result = QByteArray::fromBase64Encoding(withoutWhitespace(data).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!result || result.decoded.isEmpty())
            throw CardContentError("the embedded photo is not Base64 data");
        return result.decoded;
    };
    // The older form, ENCODING=b or BASE64, has the bare data as its value. It is tested first, so
    // a value marked this way is not looked at as a data URI.
    if (!encodings.isEmpty()
        && (encodings.first().compare(QLatin1String("b"), Qt::CaseInsensitive) == 0
            || encodings.first().compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0)) {
        decoded = fromBase64(property.value);
    } else if (property.value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // Splits at the first comma: in data:image/png;base64,iVBO the 5 characters of "data:" are
        // skipped, meta is "image/png;base64" and the data is "iVBO". Without the ;base64 ending
        // the data is percent-encoded.
        const qsizetype comma = property.value.indexOf(QLatin1Char(','));
        if (comma < 0)
            throw CardContentError("the photo's data URI has no data");
        const QString meta = property.value.mid(5, comma - 5);
        const QString data = property.value.mid(comma + 1);
        if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            decoded = fromBase64(data);
        else
            decoded = QByteArray::fromPercentEncoding(data.toLatin1());
    } else {
        return std::nullopt;
    }
    // Encoded afresh, so the result has one form, without line breaks, whichever way the card gave
    // the image.
    return QString::fromLatin1(decoded.toBase64());
}

bool isOneOf(const QString& value, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// How a property is named in the notes: a friendly name, then its types or its address-book label.
QString noteLabel(const Property& property, const QHash<QString, QString>& groupLabels)
{
    static const QHash<QString, QString> names {
        { QStringLiteral("EMAIL"), QStringLiteral("Email") },
        { QStringLiteral("TEL"), QStringLiteral("Phone") },
        { QStringLiteral("ADR"), QStringLiteral("Address") },
        { QStringLiteral("LABEL"), QStringLiteral("Address label") },
        { QStringLiteral("URL"), QStringLiteral("Website") },
        { QStringLiteral("TITLE"), QStringLiteral("Work title") },
        { QStringLiteral("BDAY"), QStringLiteral("Birthday") },
        { QStringLiteral("NICKNAME"), QStringLiteral("Nickname") },
        { QStringLiteral("PHOTO"), QStringLiteral("Photo") },
        { QStringLiteral("RELATED"), QStringLiteral("Related") },
        { QStringLiteral("ROLE"), QStringLiteral("Role") },
        { QStringLiteral("IMPP"), QStringLiteral("Chat") },
    };
    // A property without an entry above goes by its own vCard name.
    QString label = names.value(property.name, property.name);
    QStringList types;
    // The keys are lower-cased by contactFromCard, hence toLower here. A group label takes the
    // place of the types: a URL whose group is labelled "Blog" becomes "Website (Blog)", while a
    // TEL with the types HOME and pref becomes "Phone (home)".
    const QString groupLabel = groupLabels.value(property.group.toLower());
    if (!groupLabel.isEmpty()) {
        types.append(groupLabel);
    } else {
        for (const QString& type : property.parameterValues(QStringLiteral("TYPE"))) {
            if (!isOneOf(type, { "pref", "internet", "x400" }))
                types.append(type.toLower());
        }
    }
    if (!types.isEmpty())
        label += QStringLiteral(" (") + types.join(QStringLiteral(", ")) + QLatin1Char(')');
    return label;
}

// An ADR is a list of components with many of them often empty; the filled ones are joined by
// commas, so ;;1 Main St;Springfield;;12345; reads "1 Main St, Springfield, 12345".
QString noteValue(const Property& property)
{
    if (property.name != QLatin1String("ADR"))
        return property.text();
    QStringList parts;
    for (const QString& part : property.components()) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    return parts.join(QStringLiteral(", "));
}

// Apple's labels look like "_$!<Other>!$_" for its own ones.
QString cleanLabel(QString label)
{
    // The wrapper has 4 characters on each side: "_$!<Other>!$_" is 13 long, so 5 are taken from
    // position 4, giving "Other".
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        label = label.mid(4, label.size() - 8);
    return label.trimmed();
}

// The rank of an EMAIL: 4.0's PREF=1..100, 2.1/3.0's TYPE=pref as 1; unranked ones after those.
int preference(const Property& property)
{
    const QStringList prefs = property.parameterValues(QStringLiteral("PREF"));
    if (!prefs.isEmpty()) {
        bool ok = false;
        const int rank = prefs.first().toInt(&ok);
        if (ok)
            return rank;
    }
    // Reached also when PREF is there but is not a number. 101 lies just past the valid ranks, so
    // an unranked address sorts behind a PREF=100.
    return property.hasType(QStringLiteral("pref")) ? 1 : 101;
}

bool isMobile(const Property& tel)
{
    return tel.hasType(QStringLiteral("cell")) || tel.hasType(QStringLiteral("mobile"))
        || tel.hasType(QStringLiteral("iphone"));
}

// Keeps such a number out of both phone fields even when it is also typed work or cell: a TEL of
// the types work and fax goes to the notes as "Phone (work, fax)".
bool isOtherThanVoice(const Property& tel)
{
    return tel.hasType(QStringLiteral("fax")) || tel.hasType(QStringLiteral("pager"))
        || tel.hasType(QStringLiteral("video")) || tel.hasType(QStringLiteral("textphone"));
}

// Splits a shown name at white space: the first word is the first name, the last word the last
// name and what lies between the middle name. "Anna Maria de Vries" gives Anna, "Maria de" and
// Vries. A single word becomes the first name, the one a person must have. Blank text changes
// nothing.
void namesFromDisplayName(Contact& contact)
{
    const QStringList words
        = contact.displayName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    contact.firstName = words.first();
    if (words.size() > 1) {
        contact.lastName = words.last();
        contact.middleName = words.mid(1, words.size() - 2).join(QLatin1Char(' '));
    }
}

bool namesEmpty(const Contact& contact)
{
    return contact.firstName.isEmpty() && contact.lastName.isEmpty() && contact.middleName.isEmpty();
}

} // namespace

// Builds the card of one person. What lies outside the person record itself (memberships, manager
// id, photo) has to be supplied by the caller in extras.
vcard::Card personCard(const Person& person, const PersonExtras& extras)
{
    vcard::Card card;
    QStringList shownName;
    for (const QString& part : { person.firstName(), person.middleName(), person.lastName() }) {
        if (!part.isEmpty())
            shownName.append(part);
    }
    // FN is required, even when there is no name to give.
    card.properties.append(vcard::property(
        QStringLiteral("FN"),
        vcard::escapeText(shownName.isEmpty() ? person.title() : shownName.join(QLatin1Char(' ')))));
    // The order of N is last, first, middle, prefix, suffix. A person has no prefix or suffix
    // here, so the final two stay empty, and contactFromCard reads the parts back by the same
    // positions.
    card.properties.append(
        vcard::property(QStringLiteral("N"),
                        vcard::joinComponents({ person.lastName(), person.firstName(), person.middleName(),
                                                QString(), QString() })));
    // The company, then the organizations the person is a member of, marked so that a person without
    // a company does not come back with one.
    QStringList organizations;
    if (!person.company().isEmpty()) {
        organizations.append(person.company());
        card.properties.append(
            vcard::property(QStringLiteral("ORG"), vcard::joinComponents({ person.company() })));
    }
    // A membership in the company itself, in whatever case, gets no second ORG. It is not lost:
    // contactFromCard adds each ORG name to the organizations, the company's too.
    for (const QString& title : extras.memberOf) {
        if (title.isEmpty() || organizations.contains(title, Qt::CaseInsensitive))
            continue;
        organizations.append(title);
        card.properties.append(vcard::property(QStringLiteral("ORG"), vcard::joinComponents({ title }),
                                               { { QStringLiteral("TYPE"), { kMemberType } } }));
    }
    addText(card, QStringLiteral("TITLE"), person.workTitle());
    addText(card, QStringLiteral("EMAIL"), person.email(),
            { { QStringLiteral("PREF"), { QStringLiteral("1") } } });
    // The types decide where a number lands on the way back: work without a mobile type fills the
    // work phone, cell the mobile phone.
    const Parameter asText { QStringLiteral("VALUE"), { QStringLiteral("text") } };
    addText(card, QStringLiteral("TEL"), person.workPhone(),
            { asText, { QStringLiteral("TYPE"), { QStringLiteral("work"), QStringLiteral("voice") } } });
    addText(card, QStringLiteral("TEL"), person.mobilePhone(),
            { asText, { QStringLiteral("TYPE"), { QStringLiteral("cell") } } });
    if (!person.website().isEmpty())
        card.properties.append(vcard::property(QStringLiteral("URL"), person.website()));
    addBirthday(card, person.birthday());
    if (extras.photoBase64 && !extras.photoBase64->isEmpty()) {
        // Decoded just to tell the media type from the first bytes; the card gets the stored
        // Base64 text with its white space removed.
        const QByteArray image = QByteArray::fromBase64(extras.photoBase64->toLatin1());
        card.properties.append(
            vcard::property(QStringLiteral("PHOTO"),
                            QStringLiteral("data:%1;base64,%2")
                                .arg(imageMediaType(image), withoutWhitespace(*extras.photoBase64))));
    }
    addText(card, QStringLiteral("NOTE"), plainNotes(person.notes()));
    // The manager is written as a co-worker relation, which contactFromCard reads back as
    // managerUid.
    if (!extras.managerId.isEmpty())
        card.properties.append(
            vcard::property(QStringLiteral("RELATED"), uidOf(extras.managerId),
                            { { QStringLiteral("TYPE"), { QStringLiteral("co-worker") } } }));
    card.properties.append(vcard::property(QStringLiteral("UID"), uidOf(person.id())));
    card.properties.append(vcard::property(QStringLiteral("REV"), revision(person.lastUpdateDate())));
    return card;
}

// Builds the card of an organization. KIND:org is what makes contactFromCard take it for one
// whatever its other properties are; the title is given as both FN and ORG.
vcard::Card orgCard(const Organization& organization)
{
    vcard::Card card;
    card.properties.append(vcard::property(QStringLiteral("KIND"), QStringLiteral("org")));
    card.properties.append(vcard::property(QStringLiteral("FN"), vcard::escapeText(organization.title())));
    card.properties.append(
        vcard::property(QStringLiteral("ORG"), vcard::joinComponents({ organization.title() })));
    addText(card, kDescriptionProperty, organization.description());
    addText(card, QStringLiteral("NOTE"), plainNotes(organization.notes()));
    card.properties.append(vcard::property(QStringLiteral("UID"), uidOf(organization.id())));
    card.properties.append(vcard::property(QStringLiteral("REV"), revision(organization.lastUpdateDate())));
    return card;
}

// Works in steps whose order matters: collect labels, sort each property into a field or the
// notes, choose the email, settle whether this is a person or an organization, complete the shown
// name, move fields an organization lacks into the notes, and last check the required name. Throws
// CardContentError when that name is missing.
Contact contactFromCard(const vcard::Card& card)
{
    Contact contact;
    QHash<QString, QString> groupLabels;
    // A pass of its own, because a label may stand after the property of its group, and noteLabel
    // needs it while the main loop runs.
    for (const Property* label : card.all(QStringLiteral("X-ABLABEL"))) {
        if (!label->group.isEmpty())
            groupLabels.insert(label->group.toLower(), cleanLabel(label->text()));
    }
    QStringList notes;
    QStringList extras;
    // Saves a value without a field as a "label: value" line for the notes; a blank value is
    // dropped.
    const auto keep = [&](const Property& property, const QString& value) {
        if (!value.trimmed().isEmpty())
            extras.append(noteLabel(property, groupLabels) + QStringLiteral(": ") + value);
    };
    // Points into card.properties, which stays unchanged for the whole call. The addresses wait
    // here because the preferred one is known only after the last has been seen.
    QList<const Property*> emails;
    bool namedByN = false;
    bool isOrg = false;
    QString namePrefix;
    QString nameSuffix;

    // Several branches also test that their field is still empty. A second N, TITLE, URL, BDAY or
    // co-worker RELATED therefore fails its branch and falls through to the last one, which keeps
    // it as a note.
    for (const Property& property : card.properties) {
        const QString& name = property.name;
        if (name == QLatin1String("N") && !namedByN) {
            namedByN = true;
            const QStringList parts = property.components();
            contact.lastName = parts.value(0).trimmed();
            contact.firstName = parts.value(1).trimmed();
            contact.middleName = parts.value(2).trimmed();
            namePrefix = parts.value(3).trimmed();
            nameSuffix = parts.value(4).trimmed();
            if (!namePrefix.isEmpty())
                extras.append(QStringLiteral("Name prefix: ") + namePrefix);
            if (!nameSuffix.isEmpty())
                extras.append(QStringLiteral("Name suffix: ") + nameSuffix);
        } else if (name == QLatin1String("FN")) {
            if (contact.displayName.isEmpty())
                contact.displayName = property.text().trimmed();
        } else if (name == QLatin1String("ORG")) {
            // The first component is the organization, the others its units: ORG:Acme;Research
            // gives the organization Acme and the line "Department: Research". The first ORG
            // without the member type also becomes the company.
            const QStringList parts = property.components();
            const QString organization = parts.value(0).trimmed();
            if (!organization.isEmpty() && !contact.organizations.contains(organization, Qt::CaseInsensitive))
                contact.organizations.append(organization);
            if (!organization.isEmpty() && !property.hasType(kMemberType) && contact.company.isEmpty())
                contact.company = organization;
            for (const QString& unit : parts.mid(1)) {
                if (!unit.trimmed().isEmpty())
                    extras.append(QStringLiteral("Department: ") + unit.trimmed());
            }
        } else if (name == QLatin1String("TITLE") && contact.workTitle.isEmpty()) {
            contact.workTitle = property.text().trimmed();
        } else if (name == QLatin1String("EMAIL")) {
            emails.append(&property);
        } else if (name == QLatin1String("TEL")) {
            // 4.0 gives numbers as tel: URIs.
            QString number = property.text().trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            // Each phone field takes the first number that fits. A second cell number, a home
            // number or a fax goes to the notes with its types.
            if (isMobile(property) && !isOtherThanVoice(property) && contact.mobilePhone.isEmpty())
                contact.mobilePhone = number;
            else if (property.hasType(QStringLiteral("work")) && !isMobile(property)
                     && !isOtherThanVoice(property) && contact.workPhone.isEmpty())
                contact.workPhone = number;
            else
                keep(property, number);
        } else if (name == QLatin1String("URL") && contact.website.isEmpty()) {
            contact.website = property.text().trimmed();
        } else if (name == QLatin1String("BDAY") && contact.birthday.isEmpty()) {
            contact.birthday = birthdayOf(property);
        } else if (name == QLatin1String("PHOTO")) {
            std::optional<QString> photo;
            try {
                photo = embeddedPhoto(property);
            } catch (const CardContentError& error) {
                // A broken image costs the card only its photo; the reason is put in the notes and
                // the rest of the card is still read.
                extras.append(QStringLiteral("Photo: ") + QString::fromUtf8(error.what()));
                continue;
            }
            // No value means a linked photo, whose address is kept as a note. Of several embedded
            // images the first is used.
            if (!photo)
                keep(property, property.text().trimmed());
            else if (contact.photoBase64.isEmpty())
                contact.photoBase64 = *photo;
            else
                extras.append(QStringLiteral("Photo: another embedded image, not imported"));
        } else if (name == QLatin1String("NOTE")) {
            if (!property.text().trimmed().isEmpty())
                notes.append(property.text());
        } else if (name == QLatin1String("RELATED") && property.hasType(QStringLiteral("co-worker"))
                   && contact.managerUid.isEmpty()) {
            contact.managerUid = property.text().trimmed();
        } else if (name == QLatin1String("UID")) {
            contact.uid = property.text().trimmed();
        } else if (name == QLatin1String("KIND")) {
            // "individual" is the ordinary case and leaves no trace. Another kind, such as group,
            // is read as a person unless something else marks an organization, with "KIND: group"
            // in the notes.
            isOrg = property.text().trimmed().compare(QLatin1String("org"), Qt::CaseInsensitive) == 0;
            if (!isOrg && !isOneOf(property.text().trimmed(), { "individual" }))
                keep(property, property.text());
        } else if (name == QLatin1String("X-ABSHOWAS")) {
            // COMPANY marks an organization; a different value leaves an earlier KIND:org in
            // force.
            isOrg = isOrg
                || property.text().trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0;
        } else if (name == kDescriptionProperty) {
            contact.description = property.text();
        } else if (name == QLatin1String("PRODID") || name == QLatin1String("REV")
                   || (name == QLatin1String("X-ABLABEL") && !property.group.isEmpty())) {
            // Made by the program that wrote the card; no part of the contact.
        } else {
            keep(property, noteValue(property));
        }
    }

    // Stable, so addresses of equal rank keep the card's order. With a at PREF=2, b unranked and c
    // of TYPE=pref, the ranks are 2, 101 and 1: c becomes the email, a and b go to the notes in
    // that order.
    std::stable_sort(emails.begin(), emails.end(),
                     [](const Property* a, const Property* b) { return preference(*a) < preference(*b); });
    for (const Property* email : emails) {
        if (contact.email.isEmpty())
            contact.email = email->text().trimmed();
        else
            keep(*email, email->text().trimmed());
    }

    // Without a usable N the card is an organization if it has an ORG and its FN is missing or
    // repeats the first one: FN:Acme with ORG:Acme. With FN:Ann Lee and ORG:Acme it is a person,
    // named from FN. This must run before the empty displayName is filled below, or a missing FN
    // could no longer be told.
    if (!namedByN || namesEmpty(contact)) {
        if (!contact.organizations.isEmpty()
            && (contact.displayName.isEmpty()
                || contact.displayName.compare(contact.organizations.first(), Qt::CaseInsensitive) == 0))
            isOrg = true;
        else
            namesFromDisplayName(contact);
    } else if (!isOrg && !contact.displayName.isEmpty()) {
        // A shown name that is more than the names (a nickname, "Ann (work)") is kept.
        const auto joined = [](const QStringList& parts) {
            // Empty parts are left out so that no double space arises, which the simplified name
            // compared below could not match.
            QStringList words;
            for (const QString& part : parts) {
                if (!part.isEmpty())
                    words.append(part);
            }
            return words.join(QLatin1Char(' '));
        };
        const QString& first = contact.firstName;
        const QString& last = contact.lastName;
        // The ways a program commonly builds FN from N. For Ann Lee, both "Ann Lee" and "Lee, Ann"
        // add nothing, while "Ann (work)" puts "Shown as: Ann (work)" at the head of the kept
        // lines. The comparison is case-sensitive.
        const QStringList usual { joined({ first, contact.middleName, last }),
                                  joined({ first, last }),
                                  joined({ namePrefix, first, contact.middleName, last, nameSuffix }),
                                  joined({ namePrefix, first, last, nameSuffix }),
                                  joined({ last, first }),
                                  last + QStringLiteral(", ") + first };
        if (!usual.contains(contact.displayName.simplified()))
            extras.prepend(QStringLiteral("Shown as: ") + contact.displayName);
    }
    if (contact.displayName.isEmpty()) {
        QStringList names;
        for (const QString& part : { contact.firstName, contact.middleName, contact.lastName }) {
            if (!part.isEmpty())
                names.append(part);
        }
        // Falls back to the first organization, or to empty text when there is none, which the
        // check for organizations below turns into an error.
        contact.displayName = names.isEmpty() ? contact.organizations.value(0) : names.join(QLatin1Char(' '));
    }

    if (isOrg) {
        // An organization has none of a person's fields: what the card gives for them is kept as text.
        const std::pair<const char*, QString*> personOnly[] = {
            { "Work title", &contact.workTitle }, { "Email", &contact.email },
            { "Work phone", &contact.workPhone }, { "Mobile phone", &contact.mobilePhone },
            { "Website", &contact.website },      { "Birthday", &contact.birthday },
        };
        QStringList kept;
        // Each field is cleared once its text is saved, so an organization's Contact comes back
        // with these person fields empty.
        for (const auto& [label, field] : personOnly) {
            if (!field->isEmpty())
                kept.append(QStringLiteral("%1: %2").arg(QLatin1String(label), *field));
            field->clear();
        }
        if (!contact.photoBase64.isEmpty())
            kept.append(QStringLiteral("Photo: an embedded image (an organization keeps no photo)"));
        contact.photoBase64.clear();
        // The former fields come before the lines gathered while reading.
        extras = kept + extras;
    }
    // The kept lines form one block after the card's own notes, with a blank line between blocks:
    // a NOTE "Met in Oslo" is followed by a blank line and then "Nickname: Annie".
    if (!extras.isEmpty())
        notes.append(extras.join(QLatin1Char('\n')));
    contact.notesText = notes.join(QStringLiteral("\n\n"));

    // An organization needs only a shown name and returns here, before the first-name rule for
    // persons.
    if (isOrg) {
        contact.kind = RecordKind::Org;
        if (contact.displayName.isEmpty())
            throw CardContentError("the organization's card has no name (FN or ORG)");
        return contact;
    }
    contact.kind = RecordKind::Person;
    // A card with N:Lee;;;; ends here even if FN says more, since FN is split into names only when
    // N gives none at all. The last name goes into the message so that the card can be found.
    if (contact.firstName.isEmpty()) {
        if (contact.lastName.isEmpty())
            throw CardContentError("the card has no name (N or FN)");
        throw CardContentError(QStringLiteral("the card of %1 has no first name, which a person needs")
                                   .arg(contact.lastName)
                                   .toStdString());
    }
    return contact;
}

// The record id inside a UID of the form uidOf writes; nothing for other UIDs. Only the form is
// checked, so a urn:uuid UID from another program gives an id as well.
std::optional<QString> exportedRecordId(const QString& uid)
{
    static const QString prefix = QStringLiteral("urn:uuid:");
    if (!uid.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    // Text that is no UUID yields a null QUuid, and so does the UUID of all zeros; both count as
    // no id.
    const QUuid id(uid.mid(prefix.size()));
    if (id.isNull())
        return std::nullopt;
    // Printed afresh in lower case with hyphens, so a UID in capitals leads to the same id.
    return id.toString(QUuid::WithoutBraces);
}

// Tells the type from the leading bytes alone, without decoding the image. Empty or unknown data
// gets the general binary type, so the caller always has something to put in the data URI.
QString imageMediaType(const QByteArray& image)
{
    if (image.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (image.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (image.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    // RIFF is a container shared with sound and video files; the four bytes at offset 8, after the
    // tag and the size, say what it holds. For shorter data, mid returns less and the comparison
    // fails.
    if (image.startsWith("RIFF") && image.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (image.startsWith("BM"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("application/octet-stream");
}

} // namespace vcard_people
