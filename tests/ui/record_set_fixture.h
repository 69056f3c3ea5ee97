#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/records/person_record.h"
#include "support/temp_config.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class MainScreen;
class QWidget;

// Processes events until the predicate holds; false when it did not within a generous bound.
bool waitUntil(const std::function<bool()>& predicate);

// A main screen filling `root`, shown at that size as the application shows it.
MainScreen* showMainScreen(QWidget& root, const QSize& size);

// Counts the saves of one record (its change notifications) from its construction on.
class SaveWatch final
{
public:
    explicit SaveWatch(const KSRecordPtr& record);
    int count() const { return *_count; }
    // Processes events until the record has saved itself `saves` times in all.
    bool waitFor(int saves = 1) const;

private:
    std::shared_ptr<int> _count = std::make_shared<int>(0);
    Subscription _subscription;
};

// A test with a fresh record set under a temporary documents directory, the application state's
// store opened on it, short save and card delays, and a clock that starts at a fixed local time
// and advances one millisecond per reading, so creation times are distinct and ordered.
class RecordSetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the clock to that local date and time; it keeps advancing from there.
    static void setClockTo(const QDate& date, const QTime& time = QTime(10, 0));
    // Writes the record through the store and waits for it.
    static void storeNow(const KSRecordPtr& record);
    // The record as its entry file holds it now, as an object of its own (a load through the store
    // gives the record in memory itself); null when the index has no row for the id.
    static KSRecordPtr storedCopy(const QString& id);
    // Stores a record of the kind with that title on that journal day, without a timed save.
    template<typename Kind>
    static std::shared_ptr<Kind> seed(const QDate& day, const QString& title, bool active = true)
    {
        auto record = std::make_shared<Kind>();
        record->suppressUpdates = true;
        record->setTitle(title);
        record->setActive(active);
        record->setJournalDay(day.year(), day.month(), day.day());
        storeNow(record);
        record->suppressUpdates = false;
        return record;
    }
    // Stores a person with those names, without a timed save.
    static std::shared_ptr<Person> seedPerson(const QString& firstName, const QString& lastName);
    // Adds a link with the tag from owner to target and stores the owner, without a timed save.
    static void seedLink(const KSRecordPtr& owner, const KSRecordPtr& target, const QString& tag);

private:
    std::unique_ptr<TempConfig> _config;
};
