/*
 * Covers reloadFrom, which puts the content of a stored form into a record that is already in use,
 * and the change listeners that are told about it. A reload either replaces everything, with one
 * notification and no save, or throws and leaves the record untouched. The last test counts
 * notifications for setters and link edits, where they come with the change itself and do not
 * depend on saving.
 */
#include "core/records/ks_record.h"
#include "core/records/note_record.h"
#include "record_test_env.h"
#include "sample_records.h"

#include <gtest/gtest.h>

namespace {

class RecordReloadTest : public RecordTest
{
};

// A record of the sample's kind and id whose other members hold its kind's defaults.
KSRecordPtr defaultsWithIdOf(const samples::Sample& sample)
{
    const KSRecordPtr fresh = KSRecord::newRecord(sample.kind);
    OrderedJson form = fresh->toMap();
    if (sample.kind == RecordKind::Person) {
        // Loading a person requires each of these members, so they are set by hand; the other
        // kinds take theirs from storedMap.
        for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                                 "workPhone", "mobilePhone", "website", "birthday", "notes" })
            form[key] = "";
        // A person is written only with a first name.
        form["firstName"] = "Before";
    } else {
        form.update(fresh->storedMap());
    }
    // A form with another id is refused by reloadFrom, so the record has to start with the
    // sample's id.
    form["_id"] = OrderedJson::parse(sample.text.toStdString())["_id"];
    return KSRecord::getRecord(QString::fromStdString(form.dump(2)), sample.kind);
}

TEST_F(RecordReloadTest, EveryFieldIsReplacedInPlaceAndTheChangeListenersAreToldOnce)
{
    for (const samples::Sample& sample : samples::all()) {
        SCOPED_TRACE(sample.name.toStdString());
        const KSRecordPtr record = defaultsWithIdOf(sample);
        ASSERT_TRUE(record);
        // If the two were equal already, the reload would prove nothing.
        ASSERT_NE(record->toJson(), sample.text);
        int changes = 0;
        const Subscription subscription = record->addChangeListener([&] { ++changes; });

        record->reloadFrom(sample.text);

        EXPECT_EQ(record->toJson(), sample.text);
        // One notification for the whole reload, however many members it replaced.
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(record->savePending()) << "a reload is not a change to save";
    }
    // Lets the event loop run, so that a save started by a reload could show up in the count.
    QTest::qWait(20);
    EXPECT_EQ(store->attempts, 0);
}

TEST_F(RecordReloadTest, AFormThatCannotBeLoadedLeavesTheRecordAsItWas)
{
    const QString note = samples::text(QStringLiteral("note"));
    OrderedJson withoutNotes = OrderedJson::parse(note.toStdString());
    withoutNotes.erase("notes");
    OrderedJson otherId = OrderedJson::parse(note.toStdString());
    otherId["_id"] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    OrderedJson taskForm = OrderedJson::parse(samples::text(QStringLiteral("task")).toStdString());
    taskForm["_id"] = otherId["_id"];
    // Task members under the note's id, so that the kind is what the reload has to object to.
    OrderedJson noteAsTask = OrderedJson::parse(samples::text(QStringLiteral("task")).toStdString());
    noteAsTask["_id"] = OrderedJson::parse(note.toStdString())["_id"];

    const struct
    {
        const char* name;
        QString form;
    } cases[] = {
        { "not JSON", note.left(note.size() / 2) },
        // Its common members load; a half-applied reload would take them.
        { "a kind member missing", QString::fromStdString(withoutNotes.dump(2)) },
        { "another record", QString::fromStdString(otherId.dump(2)) },
        { "the same id as another kind", QString::fromStdString(noteAsTask.dump(2)) },
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const KSRecordPtr record = KSRecord::getRecord(note, RecordKind::Note);
        // The edit makes the record differ from the sample, so that a partial reload would show.
        // Saving is off to keep the edit out of the store.
        record->suppressUpdates = true;
        record->setTitle(QStringLiteral("Edited here"));
        const QString before = record->toJson();
        int changes = 0;
        const Subscription subscription = record->addChangeListener([&] { ++changes; });

        EXPECT_THROW(record->reloadFrom(damaged.form), RecordFormatError);
        EXPECT_EQ(record->toJson(), before);
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(RecordReloadTest, SettersTellTheChangeListenersOnlyOfRealChanges)
{
    const auto note = std::make_shared<Note>();
    int changes = 0;
    const Subscription subscription = note->addChangeListener([&] { ++changes; });

    // Of these four calls two count: the repeated text adds nothing, and the empty title and
    // "Untitled" add one between them.
    note->setNotes(QStringLiteral("first"));
    note->setNotes(QStringLiteral("first"));
    note->setTitle(QString());
    note->setTitle(QStringLiteral("Untitled"));
    EXPECT_EQ(changes, 2) << "an unchanged value is no change";
    EXPECT_EQ(note->title(), QStringLiteral("Untitled"));

    // Told before the save, which waits for its delay.
    EXPECT_TRUE(note->savePending());
    note->suppressUpdates = true;
    note->setActive(false);
    EXPECT_EQ(changes, 3) << "suppressing saves does not hide the change from the views";
    note->addLink(std::make_shared<KSRecordLink>());
    // Removing an id that is not linked tells nobody: the count goes from 3 to 4 for the added
    // link alone.
    note->removeLink(QStringLiteral("not linked"));
    EXPECT_EQ(changes, 4);
}

} // namespace
