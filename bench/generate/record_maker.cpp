/*
 * Turns a running number into a record: the number fixes the day, the time, the kind and whether
 * the record is archived or may have links, while a seeded generator picks the words. Each record
 * starts from the defaults of its kind as JSON, is filled in there and is then parsed into a
 * record object. A short memory of recent records per kind supplies the link targets, so numbers
 * must be asked for in order, from 0. Adding or moving a random draw can change every later pick
 * for the same seed.
 */
#include "record_maker.h"

#include "core/app/date_time.h"
#include "core/records/meeting_record.h"
#include "core/records/project_record.h"

namespace {

using date_time::LocalDateTime;

constexpr int kLinkedEvery = 3;
// Counted from the end of each fifty, so numbers 49, 99 and 149 are archived. At 100 records a day
// these fall on slots 49 and 99, which are a task and a note; no other kind is archived then.
constexpr int kArchivedEvery = 50;
constexpr std::size_t kRememberedPerKind = 50;
constexpr qint64 kMinute = 60 * 1000;

// One title in three starts with a word holding "ab"; nothing else in a title does.
const QStringList kFirstWords { "Lab",    "Review", "Cabinet", "Budget",  "Sprint", "Table",
                                "Design", "Vendor", "Label",   "Roadmap", "Hiring", "Release" };
const QStringList kSecondWords { "plan", "sync", "report", "launch", "notes", "check", "retro", "update" };
// Four of the twelve hold "ab" in either case, which keeps people's titles at the same one in
// three as the other titles; the first names hold none.
const QStringList kLastNames { "Abbott", "Smith", "Jones",  "Crabtree", "Garcia", "Miller",
                               "Mabry",  "Davis", "Wilson", "Sabin",    "Moore",  "Taylor" };
const QStringList kFirstNames { "Anna", "Ben", "Carla", "David", "Elena", "Frank", "Grace", "Hugo" };
const QStringList kSentences {
    "Agreed to move the launch by a week; the open points are below.",
    "The vendor sent a new quote that is twelve percent higher than the last one.",
    "Most of the time went on the migration of the old reports to the new format.",
    "Follow up with the design team about the icons and the empty states.",
    "Numbers for the quarter look fine, but hiring is behind by two people.",
};

// Twenty slots: seven notes, five tasks, three meetings, two people, two projects, one organization.
const std::array<const QString*, 20> kKindCycle {
    &RecordKind::Note,   &RecordKind::Task,    &RecordKind::Note,    &RecordKind::Meeting, &RecordKind::Note,
    &RecordKind::Task,   &RecordKind::Person,  &RecordKind::Note,    &RecordKind::Project, &RecordKind::Task,
    &RecordKind::Note,   &RecordKind::Meeting, &RecordKind::Task,    &RecordKind::Org,     &RecordKind::Note,
    &RecordKind::Person, &RecordKind::Task,    &RecordKind::Meeting, &RecordKind::Project, &RecordKind::Note,
};

std::string text(const QString& value)
{
    return value.toStdString();
}

// One operation of a notes document. Null attributes leave the member out altogether instead of
// writing it as null.
OrderedJson insert(const QString& words, OrderedJson attributes = nullptr)
{
    OrderedJson op = OrderedJson::object();
    op["insert"] = text(words);
    if (!attributes.is_null())
        op["attributes"] = std::move(attributes);
    return op;
}

} // namespace

RecordMaker::RecordMaker(QDate firstDay, int recordsPerDay, unsigned seed)
    : _firstDay(firstDay)
    , _recordsPerDay(recordsPerDay)
    , _random(seed)
{ }

KSRecordPtr RecordMaker::make(int number)
{
    const QString kind = _kindOf(number % _recordsPerDay);
    KSRecordPtr record = KSRecord::getRecord(QString::fromStdString(_storedForm(kind, number).dump()), kind);
    // Remembered only after its own links are drawn, so a record never links to itself and links
    // point to earlier records only.
    _remember(*record);
    return record;
}

// A person without names has no stored form of its own, so its members start empty.
OrderedJson RecordMaker::_defaults(const QString& kind)
{
    const KSRecordPtr fresh = KSRecord::newRecord(kind);
    if (kind != RecordKind::Person)
        return OrderedJson::parse(text(fresh->toJson()));
    OrderedJson map = fresh->toMap();
    for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                             "workPhone", "mobilePhone", "website", "birthday", "notes" })
        map[key] = "";
    return map;
}

// Takes the slot within the day, so every day starts the cycle afresh: 100 records a day give five
// whole cycles, while 30 would give one and a half, favouring the first ten slots.
QString RecordMaker::_kindOf(int slot) const
{
    return *kKindCycle[static_cast<std::size_t>(slot) % kKindCycle.size()];
}

const QString& RecordMaker::_pick(const QStringList& words)
{
    return words[static_cast<qsizetype>(_random() % static_cast<unsigned>(words.size()))];
}

QString RecordMaker::_title(const QString& kind)
{
    if (kind == RecordKind::Person)
        return _pick(kLastNames) + QStringLiteral(", ") + _pick(kFirstNames);
    return _pick(kFirstWords) + QLatin1Char(' ') + _pick(kSecondWords) + QLatin1Char(' ')
        + QString::number(_random() % 10000);
}

OrderedJson RecordMaker::_storedForm(const QString& kind, int number)
{
    // Whole-number division steps back one day per full set: with 100 a day, number 250 is slot
    // 50, two days before the first day.
    const QDate day = _firstDay.addDays(-(number / _recordsPerDay));
    const int slot = number % _recordsPerDay;
    // The day's first record is at 06:00 and the rest follow every eight minutes, so slot 50 is at
    // 12:40. Slot 134, at 23:52, is the last before midnight on a 24-hour day.
    const qint64 created
        = LocalDateTime::startOfDay(day).toQDateTime().toMSecsSinceEpoch() + (6 * 60 + slot * 8) * kMinute;

    OrderedJson map = _defaults(kind);
    map["_title"] = text(_title(kind));
    map["_createDate"] = created;
    map["_lastUpdateDate"] = created + 5 * kMinute;
    map["_createYear"] = day.year();
    map["_createMonth"] = day.month();
    map["_createDay"] = day.day();
    map["_active"] = number % kArchivedEvery == kArchivedEvery - 1 ? 0 : 1;
    map["notes"] = text(_notesDocument());
    // Must come after the title and the creation date, because it reads them back for a person's
    // names and a task's dates.
    _fillKind(map, kind);
    if (number % kLinkedEvery == 0)
        _addLinks(map, kind);
    return map;
}

void RecordMaker::_fillKind(OrderedJson& map, const QString& kind)
{
    const QDate day(map["_createYear"].get<int>(), map["_createMonth"].get<int>(),
                    map["_createDay"].get<int>());
    if (kind == RecordKind::Task) {
        const bool completed = _random() % 4 == 0;
        map["completed"] = completed;
        map["dueDate"] = text(date_time::toIsoText(LocalDateTime::startOfDay(day.addDays(7))));
        map["priority"] = static_cast<int>(1 + _random() % 3);
        if (completed)
            map["completedDate"] = text(date_time::toIsoText(LocalDateTime::startOfDay(day.addDays(2))));
        map["estimatedDurationDays"] = static_cast<int>(_random() % 5);
        map["description"] = text(_pick(kSentences));
    } else if (kind == RecordKind::Meeting) {
        map["agenda"] = text(_pick(kSentences));
        OrderedJson items = OrderedJson::array();
        for (unsigned i = _random() % 3; i > 0; --i) {
            ActionItem item;
            item.actionName = _pick(kSecondWords) + QStringLiteral(" the ") + _pick(kFirstWords).toLower();
            items.push_back(item.toMap());
        }
        map["actionItems"] = std::move(items);
    } else if (kind == RecordKind::Project) {
        map["description"] = text(_pick(kSentences));
        OrderedJson tasks = OrderedJson::array();
        for (unsigned i = 1 + _random() % 3; i > 0; --i) {
            ProjectTask task;
            task.name = _pick(kSecondWords) + QStringLiteral(" the ") + _pick(kFirstWords).toLower();
            tasks.push_back(task.toMap());
        }
        map["projectTasks"] = std::move(tasks);
    } else if (kind == RecordKind::Org) {
        map["description"] = text(_pick(kSentences));
    } else if (kind == RecordKind::Person) {
        // Splits the title made by _title, so the names agree with it: "Abbott, Anna" gives the
        // last name Abbott, the first name Anna and a mail name of anna.abbott.
        const QString title = QString::fromStdString(map["_title"].get<std::string>());
        const QString lastName = title.section(QStringLiteral(", "), 0, 0);
        const QString firstName = title.section(QStringLiteral(", "), 1);
        map["firstName"] = text(firstName);
        map["lastName"] = text(lastName);
        map["workTitle"] = "Engineer";
        map["company"] = "Northwind";
        map["email"] = text(firstName.toLower() + QLatin1Char('.') + lastName.toLower()
                            + QStringLiteral("@example.com"));
        map["workPhone"] = "+1 555 0100";
        map["website"] = "https://example.com";
    }
}

void RecordMaker::_addLinks(OrderedJson& map, const QString& kind)
{
    OrderedJson& links = map["_links"];
    if (kind == RecordKind::Meeting) {
        _addLink(links, RecordKind::Person, LinkTag::Attendee);
        _addLink(links, RecordKind::Task, LinkTag::MeetingTask);
    } else if (kind == RecordKind::Project) {
        _addLink(links, RecordKind::Person, LinkTag::Member);
        _addLink(links, RecordKind::Task, LinkTag::ProjectTask);
    } else if (kind == RecordKind::Person) {
        _addLink(links, RecordKind::Person, LinkTag::Manager);
    } else if (kind == RecordKind::Org) {
        _addLink(links, RecordKind::Org, LinkTag::ParentOrg);
        _addLink(links, RecordKind::Person, LinkTag::Member);
    } else {
        _addLink(links, RecordKind::Note, LinkTag::Link);
    }
}

void RecordMaker::_addLink(OrderedJson& links, const QString& targetKind, const QString& tag)
{
    const auto& recent = _recent[targetKind];
    // A kind not made yet has no candidates, and the link is left out. With at least seven records
    // a day, number 0 therefore gets no link, and number 3, a meeting, gets a task but no
    // attendee, because the first person is number 6.
    if (recent.empty())
        return;
    // One of at most fifty, so a link reaches no further back than the last fifty records of the
    // target's kind.
    const Target& target = recent[_random() % recent.size()];
    KSRecordLink link;
    link._recordId = target.id;
    link._recordTitle = target.title;
    link._recordType = target.type;
    link.addTag(tag);
    links.push_back(link.toMap());
}

void RecordMaker::_remember(const KSRecord& record)
{
    auto& recent = _recent[record.type()];
    recent.push_back({ record.id(), record.title(), record.type() });
    // Drops the oldest once a 51st comes in, which bounds the memory however many records are
    // made.
    if (recent.size() > kRememberedPerKind)
        recent.pop_front();
}

// A list of operations, serialized to one string. A line's format sits on the newline that ends
// it, not on its words, so a heading or a bullet takes two operations: the text, then a newline
// with attributes. With none to three bullets the document has 8 to 14 operations.
QString RecordMaker::_notesDocument()
{
    OrderedJson ops = OrderedJson::array();
    ops.push_back(insert(_pick(kFirstWords) + QLatin1Char(' ') + _pick(kSecondWords)));
    ops.push_back(insert(QStringLiteral("\n"), { { "header", 2 } }));
    ops.push_back(insert(_pick(kSentences) + QLatin1Char(' ')));
    ops.push_back(insert(_pick(kSecondWords), { { "bold", true } }));
    ops.push_back(insert(QStringLiteral(" and ") + _pick(kSentences) + QLatin1Char('\n')));
    for (unsigned i = _random() % 4; i > 0; --i) {
        ops.push_back(insert(_pick(kSentences)));
        ops.push_back(insert(QStringLiteral("\n"), { { "list", "bullet" } }));
    }
    ops.push_back(insert(QStringLiteral("See the "), nullptr));
    ops.push_back(
        insert(QStringLiteral("minutes"), { { "link", "https://example.com/minutes" }, { "italic", true } }));
    ops.push_back(insert(QStringLiteral(".\n")));
    return QString::fromStdString(ops.dump());
}
