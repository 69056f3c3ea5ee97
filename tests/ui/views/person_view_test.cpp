/*
 * Exercises a person's card through its form and its meetings tab: names and title, plain fields,
 * manager link, photo, website, birthday and the list of meetings. A test usually stores a person,
 * opens the card with open, acts through simulated input, waits for the save with SaveWatch and
 * then rereads the person from the store. Checks that nothing was written wait instead for the
 * save delay to pass and compare the stored state. The open view and the test share one person
 * object, so changes made in the form can be read from it directly, before any save.
 */
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/picker.h"
#include "ui/record_set_fixture.h"
#include "ui/views/meetings_view.h"
#include "ui/views/person_form.h"
#include "ui/views/person_view.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/dd_image/drag_and_drop_image.h"
#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"
#include "ui/widgets/dd_image/image_drops.h"
#include "ui/widgets/dialogs/date_picker_dialog.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/search_result_list.h"
#include "ui/widgets/views/url_catcher.h"

#include <QCalendarWidget>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

const QDate kDay(2024, 3, 1);

// The helpers are static and keep no state; each test owns its views, and closing one is a matter
// of leaving its scope.
class PersonViewTest : public RecordSetTest
{
protected:
    // Updates are suppressed while the names are set, so the person is written by the explicit
    // store. They are allowed again before returning, because the tests rely on edits in the form
    // being saved.
    static std::shared_ptr<Person> storedPerson(const QString& first, const QString& last)
    {
        auto person = std::make_shared<Person>();
        person->suppressUpdates = true;
        person->setFirstName(first);
        person->setLastName(last);
        storeNow(person);
        person->suppressUpdates = false;
        return person;
    }

    // Gives null when there is no stored copy or when it is not a person.
    static std::shared_ptr<Person> reload(const QString& id)
    {
        return std::dynamic_pointer_cast<Person>(storedCopy(id));
    }

    // The card, shown and expanded on its first tab, with the form's delayed load done.
    static std::unique_ptr<PersonView> open(std::shared_ptr<Person> person)
    {
        auto view = std::make_unique<PersonView>(std::move(person), true);
        view->resize(1000, RecordView::kExpandedHeight);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        PersonForm* form = view->form();
        EXPECT_NE(form, nullptr);
        // The wait for the load applies to a person with at least one name. For one with neither,
        // the form is returned without it, since such a person is used here as not yet stored.
        if (form && (!form->person()->firstName().isEmpty() || !form->person()->lastName().isEmpty())) {
            EXPECT_TRUE(waitUntil([form] { return form->loaded(); }));
        }
        return view;
    }

    // The order matters: the picker's answer is arranged first, then the watch starts, then the
    // click opens the picker. On return one save has been seen, so callers can reread the person
    // at once.
    static void chooseManager(PersonForm* form, const QString& search)
    {
        chooseFirstPickerHit(QStringLiteral("person"), search);
        const SaveWatch watch(form->person());
        QTest::mouseClick(form->managerSearchButton(), Qt::LeftButton);
        EXPECT_TRUE(watch.waitFor(1)) << "a manager link saves the person at once";
    }

    // Collects the tags of all links to the target, so the result is the same whether two tags sit
    // on one link or on two. An empty list means that no tag leads there.
    static QStringList tagsTo(const KSRecordPtr& record, const QString& targetId)
    {
        QStringList tags;
        for (const auto& link : record->links()) {
            if (link->_recordId == targetId)
                tags += link->_tags;
        }
        return tags;
    }

    // Reads the entry that holds the photo as base64 text, straight from the person's file; it has
    // no value until a photo has been written.
    static std::optional<QString> storedImage(const KSRecordPtr& record)
    {
        return AppState::instance().store()->loadFile(*record)->readEntry(QStringLiteral("image"));
    }

    // Returns an empty string when no snackbar exists, so a comparison with an expected message
    // fails without a crash.
    static QString snackbarText(QWidget* window)
    {
        auto* snackbar = window->findChild<Snackbar*>();
        return snackbar ? snackbar->text() : QString();
    }
};

} // namespace

namespace {

// A file that cannot be opened gives an empty array.
QByteArray readEntryFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Follows a new person through four states: no name, first name, both names, and names removed
// again. Saving is expected only with both names present, and the hint is visible whenever one of
// them is missing.
TEST_F(PersonViewTest, TitleFollowsTheNamesAsTheyAreTyped)
{
    auto person = std::make_shared<Person>();
    auto view = open(person);
    PersonForm* form = view->form();
    // With no name typed and nothing stored, the header falls back to this word.
    EXPECT_EQ(view->title(), QStringLiteral("Person"));
    EXPECT_TRUE(form->saveHint()->isVisible());

    QTest::keyClicks(form->firstName(), QStringLiteral("Mira"));
    EXPECT_EQ(person->title(), QStringLiteral("Mira"));
    EXPECT_EQ(view->title(), QStringLiteral("Mira"));

    // Started after the first name was typed, so its count covers the save that the last name
    // makes possible and would also show any later one.
    const SaveWatch watch(person);
    QTest::keyClicks(form->lastName(), QStringLiteral("Holt"));
    EXPECT_EQ(person->title(), QStringLiteral("Holt, Mira"));
    EXPECT_EQ(view->title(), QStringLiteral("Holt, Mira"));
    EXPECT_FALSE(form->saveHint()->isVisible());
    ASSERT_TRUE(watch.waitFor(1));
    EXPECT_EQ(reload(person->id())->title(), QStringLiteral("Holt, Mira"));

    // Selecting everything and pressing Backspace empties the field through key events, the way a
    // user would, so the form's edit handling runs.
    form->firstName()->selectAll();
    QTest::keyClick(form->firstName(), Qt::Key_Backspace);
    // With the first name gone the title is the last name alone, without the comma.
    EXPECT_EQ(person->title(), QStringLiteral("Holt"));
    EXPECT_EQ(view->title(), QStringLiteral("Holt"));
    EXPECT_TRUE(form->saveHint()->isVisible());

    form->lastName()->selectAll();
    QTest::keyClick(form->lastName(), Qt::Key_Backspace);
    EXPECT_EQ(view->title(), QStringLiteral("Holt, Mira"))
        << "the header keeps the stored title, not an empty one";
    // Waits as long as a scheduled save would take, so an unwanted second save would be counted
    // below.
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_EQ(watch.count(), 1) << "a person without both names is not stored again";
    const auto stored = reload(person->id());
    EXPECT_EQ(stored->title(), QStringLiteral("Holt, Mira"));
    // The person in memory has no first name any more, yet the stored one does, because the
    // removal was never saved.
    EXPECT_EQ(stored->firstName(), QStringLiteral("Mira"));
}

TEST_F(PersonViewTest, EveryFieldGoesToThePersonAndComesBack)
{
    // Both names are there from the start, since the form does not save a person who lacks one.
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    {
        auto view = open(person);
        PersonForm* form = view->form();
        const SaveWatch watch(person);
        // Pairs of an object name and the text to type. The fields are looked up by object name,
        // so renaming one in the form makes the assertion in the loop fail.
        const std::vector<std::pair<QString, QString>> typed {
            { "middleNameField", "Ann" },        { "workTitleField", "Engineer" },
            { "companyField", "Acme" },          { "emailField", "mira@example.org" },
            { "workPhoneField", "+1 555 0100" }, { "mobilePhoneField", "+1 555 0199" },
            { "websiteField", "example.org" },
        };
        for (const auto& [name, text] : typed) {
            auto* field = form->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name.toStdString();
            QTest::keyClicks(field, text);
        }
        ASSERT_TRUE(watch.waitFor(1));
    }
    // Read after the view is gone, so the values come from the store and not from the form's
    // widgets.
    const auto stored = reload(person->id());
    EXPECT_EQ(stored->middleName(), QStringLiteral("Ann"));
    EXPECT_EQ(stored->workTitle(), QStringLiteral("Engineer"));
    EXPECT_EQ(stored->company(), QStringLiteral("Acme"));
    EXPECT_EQ(stored->email(), QStringLiteral("mira@example.org"));
    EXPECT_EQ(stored->workPhone(), QStringLiteral("+1 555 0100"));
    EXPECT_EQ(stored->mobilePhone(), QStringLiteral("+1 555 0199"));
    EXPECT_EQ(stored->website(), QStringLiteral("example.org"));

    // The entry file on disk, compared after any save the filling could have scheduled was due.
    const QString entryFile = AppState::instance().store()->entryFilePath(*stored);
    const QByteArray before = readEntryFileBytes(entryFile);
    auto view = open(stored);
    EXPECT_EQ(view->form()->findChild<QLineEdit*>("companyField")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(view->form()->middleName()->text(), QStringLiteral("Ann"));
    // Waits out the save delay, so that a save triggered by setting the fields' text would have
    // changed the file by now.
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_EQ(readEntryFileBytes(entryFile), before) << "filling the form writes nothing";
}

TEST_F(PersonViewTest, AManagerChosenTwiceIsTheSecondAfterARereadAndClearingRemovesIt)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto anna = storedPerson(QStringLiteral("Anna"), QStringLiteral("Adler"));
    auto boris = storedPerson(QStringLiteral("Boris"), QStringLiteral("Brandt"));
    {
        auto view = open(person);
        chooseManager(view->form(), QStringLiteral("Adler"));
        EXPECT_EQ(view->form()->manager()->text(), QStringLiteral("Adler, Anna"));
        // The second choice has to replace the first, not add to it; the count of one after
        // rereading confirms this.
        chooseManager(view->form(), QStringLiteral("Brandt"));
        EXPECT_EQ(view->form()->manager()->text(), QStringLiteral("Brandt, Boris"));
    }
    auto reopened = reload(person->id());
    ASSERT_EQ(reopened->getLinksByTag(LinkTag::Manager).size(), 1);
    // The link to the first manager must have lost its tag as well, not merely be hidden behind
    // the newer one.
    EXPECT_TRUE(tagsTo(reopened, anna->id()).isEmpty());
    auto view = open(reopened);
    PersonForm* form = view->form();
    EXPECT_EQ(form->manager()->text(), QStringLiteral("Brandt, Boris"));

    const SaveWatch watch(reopened);
    QTest::mouseClick(form->managerClearButton(), Qt::LeftButton);
    EXPECT_TRUE(form->manager()->text().isEmpty());
    ASSERT_TRUE(watch.waitFor(1));
    // Clearing takes the whole link away instead of leaving one without a tag.
    EXPECT_TRUE(reload(person->id())->links().isEmpty());
}

// Two manager links can be present in stored data even though the form replaces one by the other,
// so such a record is built by hand here.
TEST_F(PersonViewTest, OfTwoStoredManagersTheNewestShowsAndClearingTakesBoth)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto anna = storedPerson(QStringLiteral("Anna"), QStringLiteral("Adler"));
    auto boris = storedPerson(QStringLiteral("Boris"), QStringLiteral("Brandt"));
    person->suppressUpdates = true;
    // The link created at 2000 is added first and the one created at 1000 second. Showing the last
    // one added would therefore give the wrong manager; the creation date has to decide.
    for (const auto& [manager, created] : { std::pair { boris, 2000 }, std::pair { anna, 1000 } }) {
        auto link = std::make_shared<KSRecordLink>();
        link->_recordId = manager->id();
        link->_recordType = RecordKind::Person;
        link->_createDate = created;
        link->addTag(LinkTag::Manager);
        person->addLink(link);
    }
    storeNow(person);
    person->suppressUpdates = false;
    // The whole record as JSON, so that the check after opening would also notice the older link
    // being dropped silently.
    const QString storedBefore = reload(person->id())->toJson();

    auto view = open(person);
    EXPECT_EQ(view->form()->manager()->text(), QStringLiteral("Brandt, Boris"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(reload(person->id())->toJson(), storedBefore) << "showing rewrites nothing";

    const SaveWatch watch(person);
    QTest::mouseClick(view->form()->managerClearButton(), Qt::LeftButton);
    ASSERT_TRUE(watch.waitFor(1));
    // If clearing removed just the link on show, the older manager would surface at the next
    // opening.
    EXPECT_TRUE(reload(person->id())->getLinksByTag(LinkTag::Manager).isEmpty());
}

TEST_F(PersonViewTest, ChoosingAsManagerAPersonLinkedOtherwiseKeepsThatLink)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto anna = storedPerson(QStringLiteral("Anna"), QStringLiteral("Adler"));
    // An ordinary link to the same person who is later chosen as manager.
    auto plain = std::make_shared<KSRecordLink>();
    plain->_recordId = anna->id();
    plain->_recordType = RecordKind::Person;
    plain->addTag(LinkTag::Link);
    person->suppressUpdates = true;
    person->addLink(plain);
    storeNow(person);
    person->suppressUpdates = false;

    auto view = open(person);
    chooseManager(view->form(), QStringLiteral("Adler"));
    // The plain tag comes first and the manager tag is added after it, so the check fixes the
    // order too.
    EXPECT_EQ(tagsTo(reload(person->id()), anna->id()), QStringList({ "Link", "Manager" }));
    // Clearing the manager leaves the plain link.
    const SaveWatch watch(person);
    QTest::mouseClick(view->form()->managerClearButton(), Qt::LeftButton);
    ASSERT_TRUE(watch.waitFor(1));
    EXPECT_EQ(tagsTo(reload(person->id()), anna->id()), QStringList({ "Link" }));
}

TEST_F(PersonViewTest, AnArchivedManagerKeepsItsTitleMarkedArchived)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto anna = storedPerson(QStringLiteral("Anna"), QStringLiteral("Adler"));
    {
        auto view = open(person);
        chooseManager(view->form(), QStringLiteral("Adler"));
        // The starting point: a manager who is still active shows no chip.
        EXPECT_TRUE(view->form()->managerArchivedChip()->isHidden());
    }
    anna->suppressUpdates = true;
    anna->setActive(false);
    storeNow(anna);

    // Opened after the manager was archived and from a reread person, so the title and the chip
    // come from the store's present state.
    auto view = open(reload(person->id()));
    PersonForm* form = view->form();
    EXPECT_EQ(form->manager()->text(), QStringLiteral("Adler, Anna"));
    EXPECT_TRUE(form->managerArchivedChip()->isVisible());
    // Restored by another program: the store tells its listeners after the catch-up.
    anna->setActive(true);
    storeNow(anna);
    // The store write alone is not relied on; the open form is expected to look again when
    // listeners are told.
    AppState::instance().notifyStoreListeners();
    EXPECT_TRUE(waitUntil([&] { return form->managerArchivedChip()->isHidden(); }));
    // Archives the manager again so that the chip is visible before the manager is cleared, which
    // gives the last check its meaning.
    anna->setActive(false);
    storeNow(anna);
    AppState::instance().notifyStoreListeners();
    ASSERT_TRUE(waitUntil([&] { return form->managerArchivedChip()->isVisible(); }));
    QTest::mouseClick(form->managerClearButton(), Qt::LeftButton);
    EXPECT_TRUE(form->managerArchivedChip()->isHidden());
}

TEST_F(PersonViewTest, ManagerWhoseRecordIsGoneIsSaidSoAndThePhotoStillLoads)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto gone = std::make_shared<KSRecordLink>();
    // Well formed as an id, but no record is stored under it in this test.
    gone->_recordId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    gone->_recordType = RecordKind::Person;
    gone->addTag(LinkTag::Manager);
    person->suppressUpdates = true;
    person->addLink(gone);
    storeNow(person);
    person->suppressUpdates = false;
    // The photo is stored beforehand to show that a manager who cannot be found does not stop the
    // rest of the form from loading.
    waitForTask(AppState::instance().store()->storeAttachment(person->id(),
                                                              QString::fromLatin1(pngBytes().toBase64())));

    auto view = open(person);
    EXPECT_EQ(view->form()->manager()->text(), QStringLiteral("(missing record)"));
    // Can be checked without a further wait because open has already waited for the form's load.
    EXPECT_EQ(view->form()->photo()->shown(), DragAndDropImage::Shown::Image);
}

TEST_F(PersonViewTest, PhotoIsStoredInTheEntryFileAndShownAfterReopening)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    const QByteArray photo = pngBytes(Qt::darkGreen);
    {
        auto view = open(person);
        EXPECT_EQ(view->form()->photo()->size(), QSize(100, 100));
        // With no photo stored, the area starts with its placeholder, so the image seen later must
        // come from this test.
        EXPECT_EQ(view->form()->photo()->shown(), DragAndDropImage::Shown::Placeholder);
        // Hands the bytes to the controller directly, without a drop or a file.
        view->form()->photoController()->setImageData(photo);
        // The write finishes some time after the call, so the entry is polled.
        ASSERT_TRUE(waitUntil([&] { return storedImage(person).has_value(); }));
        EXPECT_EQ(*storedImage(person), QString::fromLatin1(photo.toBase64()));
    }
    auto view = open(reload(person->id()));
    EXPECT_EQ(view->form()->photoController()->imageData(), std::optional<QByteArray>(photo));
    EXPECT_EQ(view->form()->photo()->shown(), DragAndDropImage::Shown::Image);
    // The photo shares a file with the record itself, so writing one must leave the other
    // readable.
    EXPECT_EQ(reload(person->id())->firstName(), QStringLiteral("Mira")) << "the record entry is intact";
}

TEST_F(PersonViewTest, PhotoOfAPersonNotYetStoredIsNotWritten)
{
    // This person has no names and was never stored, so there is no record the photo could belong
    // to.
    auto person = std::make_shared<Person>();
    auto view = open(person);
    view->form()->photoController()->setImageData(pngBytes());
    // Allows a delayed write time to happen before its absence is checked.
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_FALSE(waitForTask(AppState::instance().store()->getAttachment(person->id())).has_value());
}

TEST_F(PersonViewTest, DroppedFilesThatAreNoImageOrTooLarge)
{
    QTemporaryDir desktop;
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto view = open(person);
    DragAndDropImage* area = view->form()->photo();

    // A file that is no image is still stored as dropped; the area just reports that it cannot
    // show it.
    dropFiles(*area, { writeFile(desktop.filePath("notes.txt"), "plain words") },
              &DragAndDropImage::dropFinished);
    EXPECT_EQ(area->shown(), DragAndDropImage::Shown::NotAnImage);
    ASSERT_TRUE(waitUntil([&] { return storedImage(person).has_value(); }));
    EXPECT_EQ(*storedImage(person), QString::fromLatin1(QByteArray("plain words").toBase64()));

    // At 200 MiB the file is far above the 5 MB named in the message. It must be refused, leaving
    // the entry written by the first drop as it was.
    dropFiles(*area, { writeLargeFile(desktop.filePath("huge.png"), 200LL * 1024 * 1024) },
              &DragAndDropImage::dropFinished);
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_EQ(*storedImage(person), QString::fromLatin1(QByteArray("plain words").toBase64()));
    EXPECT_TRUE(snackbarText(view.get()).contains(QStringLiteral("larger than 5 MB")))
        << snackbarText(view.get()).toStdString();
}

TEST_F(PersonViewTest, WebsiteOpensOnlyWebAddresses)
{
    // Each case is one text for the website field. An empty message means that the snackbar is not
    // checked, so the cases with neither an address nor a message are held just to the rule that
    // whatever opens is http or https.
    struct Case
    {
        QString typed;
        std::optional<QString> opened; // nothing: no web address was opened
        QString message;
    };
    // Texts naming another scheme get "https://" in front, so they can only ever reach the web.
    const std::vector<Case> cases {
        { "example.org/team", "https://example.org/team", "" },
        { "http://example.org", "http://example.org", "" },
        { "https://example.org/a?b=c", "https://example.org/a?b=c", "" },
        { "", std::nullopt, "Invalid URL" },
        { "javascript:alert(1)", std::nullopt, "Could not launch https://javascript:alert(1)" },
        { "file:///etc/passwd", std::nullopt, "" },
        { "mailto:mira@example.org", std::nullopt, "" },
    };
    UrlCatcher catcher;
    // The catcher takes over the other schemes too, so an address with a wrong scheme is recorded
    // and fails the check instead of starting a program on the machine.
    const QStringList schemes { "http", "https", "file", "javascript", "mailto" };
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto view = open(person);
    PersonForm* form = view->form();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        catcher.opened.clear();
        // Removes the message of the previous case, which could otherwise be taken for this one's.
        // Deleting null does nothing.
        delete view->findChild<Snackbar*>();
        form->website()->setText(c.typed);
        QTest::mouseClick(form->websiteOpenButton(), Qt::LeftButton);
        // Applies to every case, whatever it expects: an opened address must have a web scheme.
        for (const QUrl& url : catcher.opened) {
            EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https") << url.toString().toStdString();
        }
        if (c.opened) {
            ASSERT_EQ(catcher.opened.size(), 1);
            EXPECT_EQ(catcher.opened.first().toString(), *c.opened);
        }
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(catcher.opened.isEmpty());
            EXPECT_EQ(snackbarText(view.get()), c.message);
        }
        EXPECT_EQ(person->website(), c.typed) << "the field keeps the text as typed";
    }
    // The handlers are registered for the whole application, while the catcher lives just as long
    // as this test.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(PersonViewTest, BirthdayIsPickedNeverTypedAndStoredAsIsoDate)
{
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    auto view = open(person);
    PersonForm* form = view->form();
    EXPECT_TRUE(form->birthday()->isReadOnly());

    // First round: the dialog is cancelled, which must leave the birthday empty.
    whenDialogOpens<DatePickerDialog>([](DatePickerDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(form->birthdayButton(), Qt::LeftButton);
    EXPECT_TRUE(person->birthday().isEmpty());

    whenDialogOpens<DatePickerDialog>([](DatePickerDialog* dialog) {
        // The calendar's range is checked inside the handler, as that is where the open dialog is
        // at hand.
        EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2100, 1, 1));
        dialog->calendar()->setSelectedDate(QDate(1990, 3, 5));
        dialog->accept();
    });
    // Started after the cancelled round, so the save it waits for belongs to the accepted date.
    const SaveWatch watch(person);
    QTest::mouseClick(form->birthdayButton(), Qt::LeftButton);
    EXPECT_EQ(form->birthday()->text(), QStringLiteral("5 Mar 1990")) << "shown as every date is";
    ASSERT_TRUE(watch.waitFor(1));
    // One date has two forms: the field shows "5 Mar 1990" while the record keeps "1990-03-05".
    EXPECT_EQ(reload(person->id())->birthday(), QStringLiteral("1990-03-05"));
}

TEST_F(PersonViewTest, MeetingsTabListsAttendedRecordsAndOpensThem)
{
    auto lonely = storedPerson(QStringLiteral("Lone"), QStringLiteral("Wolf"));
    auto person = storedPerson(QStringLiteral("Mira"), QStringLiteral("Holt"));
    // The clock is set before the meeting is seeded. The table is expected to show 7 March, the
    // clock's day, and not 1 March, the day passed to seed.
    setClockTo(QDate(2024, 3, 7));
    auto meeting = seed<Meeting>(kDay, QStringLiteral("Planning"));
    // The link goes from the meeting to the person; the person holds no link back, so the tab has
    // to find the meeting by searching for records that point here.
    auto attendee = std::make_shared<KSRecordLink>();
    attendee->_recordId = person->id();
    attendee->_recordType = RecordKind::Person;
    attendee->addTag(LinkTag::Attendee);
    meeting->suppressUpdates = true;
    meeting->addLink(attendee);
    storeNow(meeting);

    // Checks the order of the tabs before selecting by index, since index 2 is the meetings tab
    // only while that order holds. It then waits until the list has been read, so that an empty
    // table means no meetings and not an unfinished read.
    auto tabOf = [](PersonView& view) {
        auto* tabs = qobject_cast<QTabWidget*>(view.body());
        EXPECT_NE(tabs, nullptr);
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels << tabs->tabText(i);
        EXPECT_EQ(labels, QStringList({ "Person", "Notes", "Meetings", "Attachments", "Links" }));
        tabs->setCurrentIndex(2);
        auto* meetings = qobject_cast<MeetingsView*>(tabs->currentWidget());
        EXPECT_TRUE(waitUntil([meetings] { return meetings && meetings->read(); }));
        return meetings;
    };

    // A person nobody linked to, opened in the same store that holds the meeting, shows that the
    // list is limited to the person's own meetings.
    auto lonelyView = open(lonely);
    MeetingsView* none = tabOf(*lonelyView);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->emptyLabel()->isVisible());
    EXPECT_EQ(none->emptyLabel()->text(), QStringLiteral("No meetings found."));
    EXPECT_EQ(none->table()->rowCount(), 0);

    auto view = open(person);
    MeetingsView* meetings = tabOf(*view);
    ASSERT_NE(meetings, nullptr);
    EXPECT_FALSE(meetings->emptyLabel()->isVisible());
    QTableWidget* table = meetings->table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Title"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Date"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Planning"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("7 Mar 2024"));

    // Table cells get their mouse events through the viewport, and visualItemRect gives the cell's
    // rectangle in viewport coordinates, so its centre can be used as it is.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, 0)).center());
    // Looked up right after the click with no wait, so the dialog must open without blocking and
    // as a descendant of the card.
    auto* dialog = view->findChild<RecordViewDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}
