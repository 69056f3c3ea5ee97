/*
 * Implements the fixture that gives each UI test its own record set, clock and short delays, plus
 * helpers to store records and wait for events. SetUp opens a store on a fresh temporary
 * configuration and TearDown undoes it, putting back the process-wide delays and clock so that the
 * next test is not affected. The seeding helpers write through the store directly and hold back
 * the records' own timed saves meanwhile.
 */
#include "ui/record_set_fixture.h"

#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "support/settle.h"
#include "ui/shell/main_screen.h"
#include "ui/views/record_view.h"

#include <QDateTime>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr int kWaitBoundMs = 10000;
}

void RecordSetTest::SetUp()
{
    // The order counts: the old application state is dropped, the temporary configuration is put
    // in place, and then updateStore() opens the store there. The delays are static and are
    // restored in TearDown.
    setClockTo(QDate(2024, 3, 1));
    AppState::instance().reset();
    _config = std::make_unique<TempConfig>();
    QCoro::waitFor(AppState::instance().updateStore());
    KSRecord::setSaveDelay(20ms);
    RecordView::setChangeNotifyDelay(20ms);
}

void RecordSetTest::TearDown()
{
    // Let late events (deferred deletions, finished readings) run while the store is still open.
    EXPECT_TRUE(settle());
    // The application state goes before the configuration, so the store is given up while its
    // temporary directory is still there.
    AppState::instance().reset();
    _config.reset();
    KSRecord::setSaveDelay(2000ms);
    RecordView::setChangeNotifyDelay(3000ms);
    date_time::setClock({});
}

// Milliseconds times 1000 gives microseconds, and each reading adds 1000 of them: the readings
// return start, start + 1000, start + 2000. The counter is behind a shared pointer so that copies
// of the clock function go on from the same count.
void RecordSetTest::setClockTo(const QDate& date, const QTime& time)
{
    const qint64 start = QDateTime(date, time).toMSecsSinceEpoch() * 1000;
    auto ticks = std::make_shared<qint64>(0);
    date_time::setClock([start, ticks] { return start + (*ticks)++ * 1000; });
}

void RecordSetTest::storeNow(const KSRecordPtr& record)
{
    QCoro::waitFor(AppState::instance().store()->storeRecord(record));
}

KSRecordPtr RecordSetTest::storedCopy(const QString& id)
{
    const auto store = AppState::instance().store();
    const IndexRecordPtr row = QCoro::waitFor(store->getIndexRecord(id));
    if (!row)
        return nullptr;
    // The result is also null when the file has no "record" entry.
    const auto entry = store->loadFile(*row)->readEntry(QStringLiteral("record"));
    return entry ? KSRecord::getRecord(*entry, row->type()) : nullptr;
}

bool waitUntil(const std::function<bool()>& predicate)
{
    return QTest::qWaitFor(predicate, kWaitBoundMs);
}

// The listener and the watch share one counter. `_count` is declared before `_subscription` and is
// therefore ready when the lambda copies it.
SaveWatch::SaveWatch(const KSRecordPtr& record)
    : _subscription(record->addListener([count = _count] { ++*count; }))
{ }

// Counts from construction, not from the call: after one save waitFor(1) returns at once, and
// waitFor(2) waits for one more.
bool SaveWatch::waitFor(int saves) const
{
    return waitUntil([this, saves] { return *_count >= saves; });
}

std::shared_ptr<Person> RecordSetTest::seedPerson(const QString& firstName, const QString& lastName)
{
    auto person = std::make_shared<Person>();
    // Set before the names, so that the setters do not start a timed save besides the explicit
    // one.
    person->suppressUpdates = true;
    person->setFirstName(firstName);
    person->setLastName(lastName);
    storeNow(person);
    person->suppressUpdates = false;
    return person;
}

void RecordSetTest::seedLink(const KSRecordPtr& owner, const KSRecordPtr& target, const QString& tag)
{
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = target->id();
    link->_recordType = target->type();
    link->addTag(tag);
    // The owner is the caller's and may already be suppressed, so its former setting is restored
    // instead of being cleared.
    const bool suppressed = owner->suppressUpdates;
    owner->suppressUpdates = true;
    owner->addLink(link);
    storeNow(owner);
    owner->suppressUpdates = suppressed;
}

MainScreen* showMainScreen(QWidget& root, const QSize& size)
{
    root.resize(size);
    auto* screen = new MainScreen(&root);
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    root.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    return screen;
}
