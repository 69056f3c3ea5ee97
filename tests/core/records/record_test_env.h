#pragma once

#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/ks_record.h"
#include "core/store/store.h"

#include <QStringList>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

// A store that keeps the stored form of every record handed to it, and can fail on demand.
class RecordingStore final : public Store
{
public:
    RecordingStore()
        : Store(QString())
    { }

    QCoro::Task<void> storeRecord(KSRecordPtr record) override
    {
        ++attempts;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (failure)
            throw std::runtime_error(*failure);
        stored.append(record->toJson());
    }

    int attempts = 0;
    QStringList stored;
    std::optional<std::string> failure;
    std::chrono::milliseconds delay { 0 };
};

inline constexpr qint64 kMay1NoonMillis = 1714564800000; // 2024-05-01T12:00:00Z

// A fixed clock (readable and movable), a short save delay and a recording store as the current one.
class RecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        date_time::setClock([this] { return clockMillis * 1000; });
        KSRecord::setSaveDelay(std::chrono::milliseconds(50));
        store = std::make_shared<RecordingStore>();
        AppState::instance().setStore(store);
    }

    void TearDown() override
    {
        // Let every save this test started run against this test's store.
        QTest::qWait(150);
        AppState::instance().setStore(nullptr);
        KSRecord::setSaveDelay(std::chrono::milliseconds(2000));
        date_time::setClock({});
    }

    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    qint64 clockMillis = kMay1NoonMillis;
    std::shared_ptr<RecordingStore> store;
};
