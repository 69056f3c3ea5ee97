/*
 * Runs one parsed command line and turns its outcome into JSON lines on the given output, messages
 * on stderr and an exit status. runCommand checks the arguments, loads the configuration, opens
 * the store, waits for a pending index rebuild and then passes through catchUpAndDispatch to the
 * function for the command. That order matters because the commands reach the store through
 * AppState::instance(). Trouble is reported by throwing: UsageError ends as ExitStatus::Usage,
 * other exceptions as ExitStatus::Failure. The edit, link and unlink commands share changeRecord,
 * which loads and changes the record again when another program saved it first.
 */
#include "cli/cli_commands.h"

#include "cli/group_commands.h"
#include "cli/interop_commands.h"
#include "cli/json_lines.h"
#include "cli/record_edit.h"
#include "cli/time_commands.h"
#include "cli/window_handover.h"
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/app/instance_protocol.h"
#include "core/lists/record_lists.h"
#include "core/records/field_rules.h"
#include "core/records/link_rules.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/store/store.h"
#include "core/sync/conflict_resolver.h"
#include "core/util/printable_text.h"

#include <QDate>
#include <QRandomGenerator>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>

namespace {

using Json = nlohmann::ordered_json;

// A command that ran but could not do what was asked.
class CommandFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A message may quote a damaged file: its bytes must not reach the terminal as they are.
void printError(const char* message)
{
    // The message is an argument and not the format, so a percent sign in a quoted title prints as
    // it is. The byte array behind constData() lives until the call ends.
    std::fprintf(stderr, "orlyth-cli: %s\n",
                 printable_text::printable(QString::fromUtf8(message)).toUtf8().constData());
}

// nlohmann::json expects UTF-8 in its strings and by default throws on other bytes when dumping,
// so QStrings pass through here on their way into an object.
std::string text(const QString& value)
{
    return value.toStdString();
}

Json storedForm(const KSRecord& record)
{
    return record.storedMap();
}

// The short form for search results and links. ordered_json keeps the order of insertion, so the
// keys come out as id, title, type, and a caller may append more after them.
Json hit(const QString& id, const QString& title, const QString& type)
{
    Json object = Json::object();
    object["id"] = text(id);
    object["title"] = text(title);
    object["type"] = text(type);
    return object;
}

// Without a value this is today's local date. A given value goes through journalDayArgument, whose
// UsageError is the reason checkArguments calls this and drops the result.
QDate dayArgument(const std::optional<QString>& value)
{
    if (!value)
        return date_time::localDateOfMillis(date_time::nowMillis());
    return journalDayArgument(*value);
}

// A person's stored form is built whole, so that setting the names does not schedule a save.
KSRecordPtr newPerson(const QString& firstName, const QString& lastName)
{
    Json map = std::make_shared<Person>()->toMap();
    // First name "Ann" and last name "Lee" give the title "Lee, Ann".
    map["_title"] = text(lastName + QStringLiteral(", ") + firstName);
    for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                             "workPhone", "mobilePhone", "website", "birthday", "notes" })
        map[key] = "";
    // The names must follow the loop, which sets these two keys to empty strings along with the
    // others.
    map["firstName"] = text(firstName);
    map["lastName"] = text(lastName);
    return KSRecord::getRecord(QString::fromStdString(map.dump()), RecordKind::Person);
}

// The table holds makers and not records, so two calls do not share one record. A person is absent
// because newPerson builds it from names; null tells the caller that the kind is unknown.
KSRecordPtr newRecordOfKind(const QString& kind)
{
    static const std::map<QString, std::function<KSRecordPtr()>> makers {
        { RecordKind::Note, [] { return std::make_shared<Note>(); } },
        { RecordKind::Task, [] { return std::make_shared<Task>(); } },
        { RecordKind::Meeting, [] { return std::make_shared<Meeting>(); } },
        { RecordKind::Project, [] { return std::make_shared<Project>(); } },
        { RecordKind::Org, [] { return std::make_shared<Organization>(); } },
    };
    const auto maker = makers.find(kind);
    return maker == makers.end() ? nullptr : maker->second();
}

// Builds the record that `add` saves; throws UsageError for arguments that do not fit the kind.
KSRecordPtr recordToAdd(const Invocation& invocation)
{
    // first() needs a non-empty list, so the invocation must already carry a kind when it gets
    // here.
    const QString kind = invocation.positionals.first();
    const auto title = invocation.value(QStringLiteral("title"));
    const auto firstName = invocation.value(QStringLiteral("first-name"));
    const auto lastName = invocation.value(QStringLiteral("last-name"));
    // Read before the kind is looked at, so a bad --day is reported first, whatever the kind.
    const QDate day = dayArgument(invocation.value(QStringLiteral("day")));

    KSRecordPtr record;
    if (kind == RecordKind::Person) {
        if (title)
            throw UsageError("A person's title is made from the names: use --first-name and --last-name");
        // Names made of blanks count as missing, since they would leave a title with nothing
        // around its comma.
        if (!firstName || firstName->trimmed().isEmpty() || !lastName || lastName->trimmed().isEmpty())
            throw UsageError("A person needs --first-name and --last-name");
        record = newPerson(firstName->trimmed(), lastName->trimmed());
    } else {
        record = newRecordOfKind(kind);
        if (!record) {
            throw UsageError(
                QStringLiteral("Unknown kind \"%1\"; use note, task, meeting, project, person or org")
                    .arg(kind)
                    .toStdString());
        }
        // Name options on another kind are refused and not ignored, so the user learns that they
        // would have had no effect.
        if (firstName || lastName)
            throw UsageError("--first-name and --last-name are for a person");
        if (!title)
            throw UsageError("add needs --title");
        // Updates are held back before the first setter runs; addRecord does the one save once the
        // record is complete.
        record->suppressUpdates = true;
        record->setTitle(*title);
    }
    // This also covers the person branch, whose record has not had the flag set yet, before the
    // journal day is changed.
    record->suppressUpdates = true;
    record->setJournalDay(day.year(), day.month(), day.day());
    // applyTo gives back a record that replaces the one built so far, so it comes last, when title
    // and day are already in place for it to start from.
    if (const RecordEdit fields = RecordEdit::fieldsOf(invocation); fields.setsFields())
        record = fields.applyTo(*record);
    return record;
}

// A missing --keep and an unknown value get separate messages. checkArguments calls this to fail
// early, resolveConflict calls it again for the choice itself.
ConflictChoice keepArgument(const Invocation& invocation)
{
    const auto keep = invocation.value(QStringLiteral("keep"));
    if (!keep)
        throw UsageError("resolve needs --keep current, --keep copy, --keep both or --keep merge");
    const auto choice = conflictChoiceNamed(*keep);
    if (!choice)
        throw UsageError(
            QStringLiteral("--keep takes current, copy, both or merge, not \"%1\"").arg(*keep).toStdString());
    return *choice;
}

// Runs the parsing functions that the commands use again later and drops their results, so that a
// usage error shows before the configuration is loaded or the store opened. What is called from
// here must therefore not save anything or need the store. Commands without a branch, such as link
// and unlink, check their arguments while they run.
void checkArguments(const Invocation& invocation)
{
    try {
        AppConfig::configurationName(invocation.configName);
    } catch (const ConfigError& e) {
        // Translated so that a bad --config name ends with the usage status and not the failure
        // status.
        throw UsageError(e.what());
    }
    if (invocation.command == QStringLiteral("day"))
        dayArgument(invocation.positionals.isEmpty() ? std::nullopt
                                                     : std::optional(invocation.positionals.first()));
    else if (invocation.command == QStringLiteral("add"))
        recordToAdd(invocation);
    else if (invocation.command == QStringLiteral("edit"))
        RecordEdit::fromInvocation(invocation);
    else if (invocation.command == QStringLiteral("resolve"))
        keepArgument(invocation);
    else if (isInteropCommand(invocation.command))
        checkInteropArguments(invocation);
    else if (isTimeCommand(invocation.command))
        checkTimeArguments(invocation);
}

QCoro::Task<void> listSets(JsonLines* output)
{
    for (const auto& recordSet : AppConfig::recordSets()) {
        Json line = recordSet.toJson();
        line["current"] = recordSet.id == AppConfig::currentRecordSetId();
        output->write(line);
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine.
    co_return;
}

// The invocation is taken by value: the copy lives in the coroutine's frame and stays valid across
// each co_await. The output is a plain pointer and must outlive the command.
QCoro::Task<void> listDay(Invocation invocation, JsonLines* output)
{
    const QDate day = dayArgument(
        invocation.positionals.isEmpty() ? std::nullopt : std::optional(invocation.positionals.first()));
    const auto store = AppState::instance().store();
    RecordListing listing;
    if (invocation.flags.contains(QStringLiteral("all")))
        listing = co_await store->listRecordsByDate(day.year(), day.month(), day.day());
    else
        listing = co_await lists::journalDay(store, day);
    // Last on purpose: it writes the records it can and then throws if some were left out.
    printListing(listing, output);
}

QCoro::Task<void> listTasks(Invocation invocation, JsonLines* output)
{
    const bool completed = invocation.flags.contains(QStringLiteral("completed"));
    const RecordListing listing = co_await lists::standaloneTasks(AppState::instance().store(), completed);
    printListing(listing, output);
}

QCoro::Task<void> listProjects(Invocation invocation, JsonLines* output)
{
    const bool completed = invocation.flags.contains(QStringLiteral("completed"));
    const RecordListing listing = co_await lists::projects(AppState::instance().store(), completed);
    printListing(listing, output);
}

QCoro::Task<void> showRecord(Invocation invocation, JsonLines* output)
{
    const QString id = invocation.positionals.first();
    const auto store = AppState::instance().store();
    const auto record = co_await store->getRecord(id);
    // An unknown id ends as a failure and not as a usage error, since the command line itself was
    // well formed.
    if (!record)
        throw CommandFailure(QStringLiteral("No record has the id %1").arg(id).toStdString());
    output->write(storedForm(*record));
}

QCoro::Task<void> searchTitles(Invocation invocation, JsonLines* output)
{
    // The store takes this state as a number: 1 by default, 0 with --archived.
    const int active = invocation.flags.contains(QStringLiteral("archived")) ? 0 : 1;
    const auto store = AppState::instance().store();
    // With --text the hits come from searchText and gain a "snippet" key. The first three keys are
    // the same as for a title search, so a reader of the output can treat both alike.
    if (invocation.flags.contains(QStringLiteral("text"))) {
        const auto hits = co_await store->searchText(invocation.positionals.first(), active);
        for (const auto& found : hits) {
            Json object = hit(found.id, found.title, found.type);
            object["snippet"] = text(found.plainSnippet());
            output->write(object);
        }
        co_return;
    }
    const auto hits = co_await store->searchRecordsByTitle(invocation.positionals.first(), active);
    for (const auto& found : hits)
        output->write(hit(found.id, found.title, found.type));
}

QCoro::Task<void> addRecord(Invocation invocation, JsonLines* output)
{
    // Built a second time, because checkArguments threw its own record away.
    const auto record = recordToAdd(invocation);
    const auto store = AppState::instance().store();
    co_await store->storeRecord(record);
    // Printed after the await, so a store that throws leaves no line for a record that was not
    // added.
    output->write(storedForm(*record));
}

// Saves as the app does, through the record's own save; throws when the record was not written.
QCoro::Task<void> saveAsTheAppDoes(KSRecordPtr record)
{
    // An empty refusal means that the record may be saved; otherwise its text becomes the error
    // message.
    if (const QString refusal = record->saveRefusal(); !refusal.isEmpty())
        throw CommandFailure(refusal.toStdString());
    bool saved = false;
    // The listener has to be in place before save() starts, or its notice would be missed. The
    // flag is declared before the subscription and so outlives it, which matters because the
    // lambda holds a reference to it.
    const Subscription subscription = record->addListener([&saved] { saved = true; });
    co_await record->save();
    // A record changed outside is no error here even though the flag stayed false: changeRecord
    // checks isChangedOutside() itself and tries again.
    if (!saved && !record->isChangedOutside())
        throw CommandFailure(QStringLiteral("Record %1 was not saved").arg(record->id()).toStdString());
}

// The record a link of the holder with the tag may point to; throws when it may not.
QCoro::Task<link_rules::Target> linkTarget(KSRecordPtr holder, QString tag, QString targetId)
{
    // Comes first because it needs no lookup in the store.
    if (targetId == holder->id())
        throw UsageError(QStringLiteral("A record cannot link to itself").toStdString());
    const auto store = AppState::instance().store();
    const IndexRecordPtr target = co_await store->getIndexRecord(targetId);
    if (!target)
        throw CommandFailure(QStringLiteral("No record has the id %1").arg(targetId).toStdString());
    if (const auto problem = link_rules::kindProblem(tag, holder->type(), target->type()))
        throw UsageError(problem->toStdString());
    // Parent links form a chain. If A is already the parent of B, making B the parent of A would
    // close a loop, so this tag gets one more check than the others.
    if (tag == LinkTag::ParentOrg) {
        if (const auto cycle = co_await link_rules::parentCycle(store, holder, targetId))
            throw CommandFailure(cycle->toStdString());
    }
    // The target's title goes along for these two tags; for the others it is left empty.
    const bool titled = tag == LinkTag::MeetingTask || tag == LinkTag::ProjectTask;
    co_return link_rules::Target { target->id(), target->type(), titled ? target->title() : QString() };
}

// The trip through JSON gives a separate record, so a change to the copy leaves the loaded one as
// it was. Updates are held back on the copy, since saveAsTheAppDoes does the saving.
KSRecordPtr copyOf(const KSRecord& record)
{
    KSRecordPtr copy = KSRecord::getRecord(QString::fromStdString(record.storedMap().dump()), record.type());
    copy->suppressUpdates = true;
    return copy;
}

// Applies a change to the record with the id and saves it as the app does. The change names what
// it changes, so when another program saved the record meanwhile it is applied again to that newer
// version rather than written over it. A change that returns null has nothing to write.
QCoro::Task<void> changeRecord(QString id, std::function<KSRecordPtr(const KSRecord&)> change,
                               JsonLines* output)
{
    // Bounds the retries. The last attempt throws before its pause, so there are at most 49
    // pauses; bounded(1, 20) gives 1 to 19 ms, which makes 931 ms of pausing at the very most.
    constexpr int kAttempts = 50;
    const auto store = AppState::instance().store();
    for (int attempt = 1;; ++attempt) {
        KSRecordPtr loaded;
        try {
            loaded = co_await store->getRecord(id);
        } catch (const RecordLoadError& e) {
            // On the first attempt the original error passes on with its type intact. Later the
            // record had been readable a moment ago, so the message says that another program
            // changed it.
            if (attempt == 1)
                throw;
            throw CommandFailure(QStringLiteral("Record %1 was changed by another program and can no longer "
                                                "be read: %2")
                                     .arg(id, QString::fromUtf8(e.what()))
                                     .toStdString());
        }
        // Also reached on a later attempt, when the record went away between two loads.
        if (!loaded)
            throw CommandFailure(QStringLiteral("No record has the id %1").arg(id).toStdString());
        // Called once per attempt, with a freshly loaded record, so what the function captures
        // must still be usable after the first call.
        const KSRecordPtr record = change(*loaded);
        if (!record) {
            // With nothing to write, the record is printed as it stands and the command succeeds.
            output->write(storedForm(*loaded));
            co_return;
        }
        // The changed record is a separate object, so it is handed the file state of the load it
        // was built from. This has to happen before the save, which must be tied to that version.
        record->setEntryFileState(loaded->entryFileState());
        co_await saveAsTheAppDoes(record);
        if (!record->isChangedOutside()) {
            output->write(storedForm(*record));
            co_return;
        }
        if (attempt == kAttempts)
            throw CommandFailure(QStringLiteral("Record %1 was not saved: other programs kept changing it")
                                     .arg(id)
                                     .toStdString());
        // Every writer waits its turn for the record set's lock; a short pause lets the others finish.
        co_await QCoro::sleepFor(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, 20)));
    }
}

// Throws instead of giving null, so callers can use the result without a check.
QCoro::Task<KSRecordPtr> existingRecord(QString id)
{
    const auto record = co_await AppState::instance().store()->getRecord(id);
    if (!record)
        throw CommandFailure(QStringLiteral("No record has the id %1").arg(id).toStdString());
    co_return record;
}

QCoro::Task<void> editRecord(Invocation invocation, JsonLines* output)
{
    // Not const, because the loop below fills in the targets of the link changes.
    RecordEdit edit = RecordEdit::fromInvocation(invocation);
    const QString id = invocation.positionals.first();
    // Link changes are checked against the store once, before changeRecord starts. An edit without
    // them skips this extra load.
    if (!edit.linkChanges().isEmpty()) {
        const KSRecordPtr holder = co_await existingRecord(id);
        for (RecordEdit::LinkChange& change : edit.linkChanges()) {
            // A manager belongs to a person and the other link changes to an org, so setting a
            // manager on a task is refused here.
            const QString holderKind = change.tag == LinkTag::Manager ? RecordKind::Person : RecordKind::Org;
            if (holder->type() != holderKind) {
                throw UsageError(QStringLiteral("Only a %1 has a %2; %3 is a %4")
                                     .arg(holderKind, change.tag, id, holder->type())
                                     .toStdString());
            }
            // An empty target id names no record, so there is nothing to look up.
            if (!change.targetId.isEmpty())
                change.target = co_await linkTarget(holder, change.tag, change.targetId);
        }
    }
    // Capturing by reference holds because edit lives in this coroutine's frame, which waits here
    // until changeRecord is done.
    co_await changeRecord(id, [&edit](const KSRecord& loaded) { return edit.applyTo(loaded); }, output);
}

QCoro::Task<void> linkRecords(Invocation invocation, JsonLines* output)
{
    const QString id = invocation.positionals.at(0);
    const QString tag = invocation.value(QStringLiteral("tag")).value_or(LinkTag::Link);
    const KSRecordPtr holder = co_await existingRecord(id);
    // The target is checked once, ahead of the retries; inside the lambda the tag is simply added
    // to whichever version was loaded.
    const link_rules::Target target = co_await linkTarget(holder, tag, invocation.positionals.at(1));
    co_await changeRecord(
        id,
        [&](const KSRecord& loaded) -> KSRecordPtr {
            KSRecordPtr changed = copyOf(loaded);
            if (link_rules::addTag(*changed, target, tag) != link_rules::AddResult::AlreadyThere)
                return changed;
            printError(QStringLiteral("%1 already links to %2 with the tag %3; nothing changed")
                           .arg(id, target.id, tag)
                           .toUtf8()
                           .constData());
            // The copy is dropped and null makes changeRecord print the loaded record. Linking
            // twice is thus a success with a note on stderr.
            return nullptr;
        },
        output);
}

QCoro::Task<void> unlinkRecords(Invocation invocation, JsonLines* output)
{
    const QString id = invocation.positionals.at(0);
    const QString targetId = invocation.positionals.at(1);
    const auto tag = invocation.value(QStringLiteral("tag"));
    const bool all = invocation.flags.contains(QStringLiteral("all"));
    // With --all the tag would have no say in what is removed, so giving both is refused rather
    // than one being ignored.
    if (tag && all)
        throw UsageError("--tag and --all cannot be given together");
    co_await changeRecord(
        id,
        [&](const KSRecord& loaded) {
            KSRecordPtr changed = copyOf(loaded);
            // Without --tag and --all the tag is LinkTag::Link, the same default as for link, so
            // links to that target under other tags stay.
            const link_rules::Removal removal = all
                ? link_rules::removeAllTags(*changed, targetId)
                : link_rules::removeTag(*changed, targetId, tag.value_or(LinkTag::Link));
            // Unlike link, which accepts a link that is already there, a link that is missing is
            // an error. The throw leaves changeRecord before it saves.
            if (!removal.changedSomething()) {
                throw CommandFailure(
                    (all ? QStringLiteral("%1 holds no link to %2").arg(id, targetId)
                         : QStringLiteral("%1 holds no link to %2 with the tag %3")
                               .arg(id, targetId, tag.value_or(LinkTag::Link)))
                        .toStdString());
            }
            return changed;
        },
        output);
}

QCoro::Task<void> listLinks(Invocation invocation, JsonLines* output)
{
    const QString id = invocation.positionals.first();
    const auto store = AppState::instance().store();
    // Tells an unknown id from a record without links; without this check both would print nothing
    // and succeed.
    if (!co_await store->getIndexRecord(id))
        throw CommandFailure(QStringLiteral("No record has the id %1").arg(id).toStdString());
    const auto linked
        = co_await store->getLinksBySourceAndTargetId(id, invocation.value(QStringLiteral("tag")));
    for (const auto& record : linked)
        output->write(hit(record->id(), record->title(), record->type()));
}

QCoro::Task<void> listConflicts(JsonLines* output)
{
    ConflictResolver resolver(AppState::instance().store());
    const QList<ConflictCopy> copies = co_await resolver.list();
    for (const ConflictCopy& copy : copies) {
        Json line = Json::object();
        line["id"] = text(copy.recordId);
        line["kind"] = text(copy.kind);
        // The key is present even when the record is gone; it is null then, so a reader can tell
        // that from an empty title.
        line["title"] = copy.recordExists ? Json(text(copy.currentTitle)) : Json(nullptr);
        line["copy"] = text(copy.path);
        if (copy.title) {
            line["copyTitle"] = text(*copy.title);
        } else {
            // "readable" is written just for a copy without a title, together with the problem; a
            // readable copy has "copyTitle" instead.
            line["readable"] = false;
            line["problem"] = text(copy.problem);
        }
        output->write(line);
    }
}

QCoro::Task<void> resolveConflict(Invocation invocation, JsonLines* output)
{
    const ConflictChoice choice = keepArgument(invocation);
    ConflictResolver resolver(AppState::instance().store());
    const ConflictResolution resolution
        = co_await resolver.resolve(invocation.positionals.at(0), invocation.positionals.at(1), choice);
    // A resolution may hold several records or none, so the number of lines varies.
    for (const KSRecordPtr& record : resolution.records)
        output->write(storedForm(*record));
}

// An index that opening found damaged or empty is rebuilt before the command reads it, by this
// process or by another one already at it.
QCoro::Task<void> finishIndexRebuild()
{
    const auto store = AppState::instance().store();
    if (store->isIndexRebuiltElsewhere()) {
        printError("waiting for another Orlyth process to finish rebuilding the index");
        co_await store->waitForRebuildElsewhere();
        // The other process did the work, so there is no count to report here.
        co_return;
    }
    if (!store->isIndexBuilding())
        co_return;
    printError("rebuilding the index from the entry files");
    // Keeps the listener alive until the wait below returns. The finished status is skipped
    // because the line after the wait reports the total.
    const Subscription progress = store->addIndexBuildListener([](IndexBuildStatus status) {
        if (!status.finished)
            printError(QStringLiteral("rebuilding the index: %1 of %2 entry files read")
                           .arg(status.filesRead)
                           .arg(status.filesFound)
                           .toUtf8()
                           .constData());
    });
    const int indexed = co_await store->waitForIndexBuild();
    printError(QStringLiteral("index rebuilt: %1 records").arg(indexed).toUtf8().constData());
}

// Every path the rebuild left out is named with its reason ("skipped", only when there is one), and
// then the command fails.
QCoro::Task<void> rebuildIndex(JsonLines* output)
{
    const auto store = AppState::instance().store();
    co_await store->buildIndex();
    const int indexed = co_await store->waitForIndexBuild();
    const std::vector<SkippedPath>& skipped = store->indexBuildSkipped();
    Json line = Json::object();
    line["indexed"] = indexed;
    if (!skipped.empty()) {
        Json paths = Json::array();
        for (const SkippedPath& path : skipped)
            paths.push_back(Json { { "path", text(path.relativePath) }, { "reason", text(path.reason) } });
        line["skipped"] = std::move(paths);
    }
    // Written before the throw, so the count and the skipped paths reach the output even when the
    // command fails.
    output->write(line);
    if (!skipped.empty())
        throw CommandFailure(QStringLiteral("%1 of the record directory %2 left out of the index")
                                 .arg(skipped.size() == 1 ? QStringLiteral("1 path")
                                                          : QStringLiteral("%1 paths").arg(skipped.size()),
                                      store->recordDirectory())
                                 .toStdString());
}

// Groups, interop and time commands are tried first, so a name they accept does not reach the
// chain below. A new command in the chain that writes must also be added to the writes test in
// runCommand, or it gets a read-only store.
QCoro::Task<void> dispatch(Invocation invocation, JsonLines* output)
{
    const QString& command = invocation.command;
    if (isGroupCommand(command)) {
        co_await runGroupCommand(invocation, output);
        co_return;
    }
    if (isInteropCommand(command)) {
        co_await runInteropCommand(invocation, output);
        co_return;
    }
    if (isTimeCommand(command)) {
        co_await runTimeCommand(invocation, output);
        co_return;
    }
    if (command == QStringLiteral("sets"))
        co_await listSets(output);
    else if (command == QStringLiteral("day"))
        co_await listDay(invocation, output);
    else if (command == QStringLiteral("tasks"))
        co_await listTasks(invocation, output);
    else if (command == QStringLiteral("projects"))
        co_await listProjects(invocation, output);
    else if (command == QStringLiteral("show"))
        co_await showRecord(invocation, output);
    else if (command == QStringLiteral("search"))
        co_await searchTitles(invocation, output);
    else if (command == QStringLiteral("add"))
        co_await addRecord(invocation, output);
    else if (command == QStringLiteral("edit"))
        co_await editRecord(invocation, output);
    else if (command == QStringLiteral("links"))
        co_await listLinks(invocation, output);
    else if (command == QStringLiteral("link"))
        co_await linkRecords(invocation, output);
    else if (command == QStringLiteral("unlink"))
        co_await unlinkRecords(invocation, output);
    else if (command == QStringLiteral("rebuild-index"))
        co_await rebuildIndex(output);
    else if (command == QStringLiteral("conflicts"))
        co_await listConflicts(output);
    else if (command == QStringLiteral("resolve"))
        co_await resolveConflict(invocation, output);
    else
        throw UsageError(QStringLiteral("Unknown command \"%1\"").arg(command).toStdString());
}

// What other programs changed since the index last read the files is seen by every command.
QCoro::Task<void> catchUpAndDispatch(const Invocation& invocation, JsonLines* output)
{
    // A rebuild reads the entry files anew, so catching up first would be wasted work.
    if (invocation.command != QStringLiteral("rebuild-index"))
        co_await AppState::instance().store()->catchUp();
    co_await dispatch(invocation, output);
}

} // namespace

// Collects the problems from loading and those from printing, and reports them after the records
// that could be printed. One bad record thus does not hide the rest, but the command still fails
// at the end.
void printListing(const RecordListing& listing, JsonLines* output)
{
    QStringList problems;
    for (const auto& problem : listing.problems)
        problems.append(problem.message);
    for (const auto& record : listing.records) {
        Json line;
        try {
            // Just the conversion is inside the try: an error from writing the output is not one
            // record's problem and must end the listing.
            line = storedForm(*record);
        } catch (const std::exception& e) {
            problems.append(
                QStringLiteral("Cannot print record %1: %2").arg(record->id(), QString::fromUtf8(e.what())));
            continue;
        }
        output->write(line);
    }
    if (problems.isEmpty())
        return;
    for (const auto& problem : problems)
        printError(problem.toUtf8().constData());
    // One problem from loading and two from printing give "3 records left out of the listing".
    throw CommandFailure(
        problems.size() == 1
            ? std::string("1 record left out of the listing")
            : QStringLiteral("%1 records left out of the listing").arg(problems.size()).toStdString());
}

// A damaged index found by the catch-up or the command's query is rebuilt from the entry files, and
// both run once more on the new one. (Named steps: GCC 12 mishandles a co_await inside a catch block.)
QCoro::Task<void> dispatchRepairingDamage(const Invocation& invocation, JsonLines* output)
{
    bool damaged = false;
    try {
        co_await catchUpAndDispatch(invocation, output);
    } catch (const IndexDamagedError& e) {
        printError(e.what());
        damaged = true;
    }
    if (!damaged)
        co_return;
    const auto store = AppState::instance().store();
    printError("rebuilding the index from the entry files");
    co_await store->waitForRepair();
    printError("The index was damaged and has been rebuilt from your records; nothing was lost.");
    // Outside the try, so damage found a second time goes on to runCommand and ends the command
    // instead of starting another repair.
    co_await catchUpAndDispatch(invocation, output);
}

QCoro::Task<int> runCommand(Invocation invocation, JsonLines* output)
{
    try {
        // Comes before the window is contacted or the store opened, so a mistyped command line
        // changes nothing.
        checkArguments(invocation);
        // The open window's index is rebuilt by the window: deleted from here, it would vanish under it.
        if (invocation.command == QStringLiteral("rebuild-index")) {
            const QString window
                = instance_protocol::serverName(AppConfig::configurationDirectory(invocation.configName));
            // A value means that the window took the request and gives the exit status. Without
            // one the rebuild goes on in this process.
            if (const auto status = rebuildIndexInOpenWindow(window, output))
                co_return *status;
        }
        const QString& command = invocation.command;
        // Decides how the store is opened. Interop commands are asked with the whole invocation
        // and not just by name.
        const bool writes = command == QStringLiteral("add") || command == QStringLiteral("edit")
            || command == QStringLiteral("link") || command == QStringLiteral("unlink")
            || command == QStringLiteral("rebuild-index") || command == QStringLiteral("resolve")
            || interopCommandWrites(invocation);
        // Set before load(), so that the configuration is already read under this mode.
        AppConfig::setReadOnly(!writes);
        co_await AppConfig::load(invocation.configName);
        co_await AppState::instance().updateStore(writes ? StoreUse::ReadWrite : StoreUse::ReadOnly);
        // Must finish before the dispatch, so that the command does not query an index that is
        // still being built.
        co_await finishIndexRebuild();
        co_await dispatchRepairingDamage(invocation, output);
        co_return ExitStatus::Success;
    } catch (const UsageError& e) {
        // UsageError derives from std::runtime_error, so its handler has to stand before the one
        // for std::exception, or usage mistakes would end with the failure status.
        printError(e.what());
        co_return ExitStatus::Usage;
    } catch (const std::exception& e) {
        printError(e.what());
        co_return ExitStatus::Failure;
    } catch (...) {
        printError("unknown error");
        co_return ExitStatus::Failure;
    }
}
