/*
 * Turns two stored forms of a record, and the merge if there is one, into rows of text and a list
 * of links. compareVersions collects the keys of both forms, sends each through memberLabel and
 * memberText, and calls two versions of a member different when their texts differ. A member that
 * a form lacks is read as null and so comes out as empty text. Links are read by linksOf and
 * paired by record id alone.
 */
#include "core/sync/version_comparison.h"

#include "core/app/date_time.h"
#include "core/records/search_text.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

// A null value with static lifetime, so that member() can return a reference even when the key is
// missing.
const OrderedJson kAbsent = OrderedJson();

const OrderedJson& member(const OrderedJson& form, const std::string& key)
{
    const auto found = form.find(key);
    return found == form.end() ? kAbsent : *found;
}

// Members the user does not know as fields, or that are shown elsewhere (links, the change times).
bool isShownAsMember(const std::string& key)
{
    // "_createYear" is left off this list on purpose: its row shows the whole journal day, which
    // makes rows for the month and day needless.
    static const std::vector<std::string> hidden { "_id", "_type", "_path", "_links", "_lastUpdateDate",
                                                   "_createMonth", "_createDay" };
    return std::find(hidden.begin(), hidden.end(), key) == hidden.end();
}

// Gives a null string, not just an empty one, when the member is missing or no string; memberText
// tells the two apart with isNull().
QString stringOf(const OrderedJson& value, const char* key)
{
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

QString dateTimeText(qint64 millis)
{
    if (millis <= 0)
        return {};
    return date_time::shownDateTimeOfMillis(millis);
}

// Builds one date from three members and gives empty text unless all are integers that form a real
// day: 2024, 2, 30 gives nothing.
QString journalDayText(const OrderedJson& form)
{
    const OrderedJson& year = member(form, "_createYear");
    const OrderedJson& month = member(form, "_createMonth");
    const OrderedJson& day = member(form, "_createDay");
    if (!year.is_number_integer() || !month.is_number_integer() || !day.is_number_integer())
        return {};
    const QDate date(year.get<int>(), month.get<int>(), day.get<int>());
    return date.isValid() ? date_time::shownDate(date) : QString();
}

} // namespace

// Entries that are not objects are skipped; an object without some of the members still gives a
// link, with null strings in their place.
QList<ComparedLink> linksOf(const OrderedJson& form)
{
    QList<ComparedLink> links;
    const OrderedJson& list = member(form, "_links");
    if (!list.is_array())
        return links;
    for (const OrderedJson& link : list) {
        if (!link.is_object())
            continue;
        ComparedLink compared;
        compared.recordId = stringOf(link, "_recordId");
        compared.title = stringOf(link, "_title");
        compared.kind = stringOf(link, "_type");
        if (const auto tags = link.find("_tags"); tags != link.end() && tags->is_array()) {
            for (const OrderedJson& tag : *tags) {
                if (tag.is_string())
                    compared.tags.append(QString::fromStdString(tag.get<std::string>()));
            }
        }
        links.append(std::move(compared));
    }
    return links;
}

// Keys outside the table get a label from their spelling: underscores are dropped, the first
// letter is raised and each later capital starts a new word in lower case. "_dueDate" gives "D",
// "Due", then " d", so "Due date".
QString memberLabel(const QString& key)
{
    // "_active" is labelled with its opposite, "Archived", so memberText has to invert its value;
    // change the two together.
    static const QHash<QString, QString> known {
        { QStringLiteral("_title"), QStringLiteral("Title") },
        { QStringLiteral("_active"), QStringLiteral("Archived") },
        { QStringLiteral("_createDate"), QStringLiteral("Created") },
        { QStringLiteral("_createYear"), QStringLiteral("Journal day") },
        { QStringLiteral("_lastUpdateDate"), QStringLiteral("Last changed") },
        { QStringLiteral("_links"), QStringLiteral("Links") },
    };
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    QString label;
    for (const QChar character : key) {
        if (character == QLatin1Char('_'))
            continue;
        if (character.isUpper() && !label.isEmpty())
            label += QLatin1Char(' ') + character.toLower();
        else
            label += label.isEmpty() ? character.toUpper() : character;
    }
    return label;
}

// The order of the checks matters: null comes first so that an absent member stays empty, and
// "_active" comes before the general yes or no.
QString memberText(const QString& key, const OrderedJson& value)
{
    if (value.is_null())
        return {};
    // Answers "Archived?", so true or 1 gives "No", and false or 0 gives "Yes".
    if (key == QStringLiteral("_active"))
        return (value.is_boolean() ? value.get<bool>() : value.is_number() && value.get<qint64>() != 0)
            ? QStringLiteral("No")
            : QStringLiteral("Yes");
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("Yes") : QStringLiteral("No");
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        static const QStringList documents { QStringLiteral("notes"), QStringLiteral("agenda"),
                                             QStringLiteral("description") };
        return documents.contains(key) ? search_text::notesPlainText(text).trimmed() : text;
    }
    // Fractional numbers do not enter here; they reach the dump at the end, so 1.5 is shown as
    // "1.5".
    if (value.is_number_integer()) {
        const qint64 number = value.get<qint64>();
        // Times are stored as milliseconds; a date member of 0 is no date.
        if (key.endsWith(QStringLiteral("Date"), Qt::CaseInsensitive))
            return dateTimeText(number);
        return QString::number(number);
    }
    if (value.is_array()) {
        QStringList lines;
        for (const OrderedJson& item : value) {
            // Plain items are written as JSON, so a string in the list keeps its quotation marks.
            if (!item.is_object()) {
                lines.append(QString::fromStdString(item.dump()));
                continue;
            }
            // The fallback to "name" is for a missing "actionName" only; one that is present but
            // empty is kept.
            QString name = stringOf(item, "actionName");
            if (name.isNull())
                name = stringOf(item, "name");
            // Ticked only for a boolean true; a missing "isComplete" or one of another type counts
            // as not done.
            const auto complete = item.find("isComplete");
            const bool done = complete != item.end() && complete->is_boolean() && complete->get<bool>();
            lines.append((done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + name);
        }
        return lines.join(QLatin1Char('\n'));
    }
    return QString::fromStdString(value.dump());
}

VersionComparison compareVersions(const OrderedJson& current, const OrderedJson& copy,
                                  const std::optional<OrderedJson>& merged)
{
    VersionComparison comparison;
    std::vector<std::string> keys;
    for (const OrderedJson* form : { &current, &copy }) {
        for (auto it = form->begin(); it != form->end(); ++it) {
            if (isShownAsMember(it.key()) && std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                keys.push_back(it.key());
        }
    }
    // The journal day needs the whole form, not one value, so it bypasses memberText. A change of
    // only the month or day therefore still marks the "_createYear" row as different.
    const auto textOf = [](const std::string& key, const OrderedJson& form) {
        return key == "_createYear" ? journalDayText(form) : memberText(QString::fromStdString(key), member(form, key));
    };
    for (const std::string& key : keys) {
        ComparedMember compared;
        compared.key = QString::fromStdString(key);
        compared.label = memberLabel(compared.key);
        compared.current = textOf(key, current);
        compared.copy = textOf(key, copy);
        if (merged)
            compared.merged = textOf(key, *merged);
        // Compares what is shown, not what is stored: a date of 0 in one version and no date in
        // the other are both empty, so they do not differ.
        compared.differs = compared.current != compared.copy;
        comparison.members.append(std::move(compared));
    }

    const QList<ComparedLink> currentLinks = linksOf(current);
    const QList<ComparedLink> copyLinks = linksOf(copy);
    const auto holds = [](const QList<ComparedLink>& links, const QString& id) {
        return std::any_of(links.begin(), links.end(), [&](const ComparedLink& link) { return link.recordId == id; });
    };
    // Each link is taken by value because it is altered and moved away, while currentLinks is
    // still searched below. With A and B in the current version and B and C in the copy, A becomes
    // CurrentOnly, B Both and C CopyOnly; B keeps the current version's title and tags.
    for (ComparedLink link : currentLinks) {
        link.in = holds(copyLinks, link.recordId) ? ComparedLink::In::Both : ComparedLink::In::CurrentOnly;
        comparison.links.append(std::move(link));
    }
    for (ComparedLink link : copyLinks) {
        if (holds(currentLinks, link.recordId))
            continue;
        link.in = ComparedLink::In::CopyOnly;
        comparison.links.append(std::move(link));
    }
    // 0 stands for an unknown change time, when the member is missing or no integer.
    const auto changed = [](const OrderedJson& form) {
        const OrderedJson& value = member(form, "_lastUpdateDate");
        return value.is_number_integer() ? value.get<qint64>() : qint64 { 0 };
    };
    comparison.currentChanged = changed(current);
    comparison.copyChanged = changed(copy);
    return comparison;
}
