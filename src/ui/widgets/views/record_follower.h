#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"

#include <QScopeGuard>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// Keeps a view in step with a record that other views may be editing too: `refresh` runs whenever
// the record changes, except for the changes the view makes itself through edit(), so the field
// being typed in is never refilled under the user's cursor. Made as a member of the view, so the
// refresh never outlives it. UI thread only.
class RecordFollower final
{
    Q_DISABLE_COPY_MOVE(RecordFollower)

public:
    RecordFollower(KSRecord& record, std::function<void()> refresh);

    // Runs the change (a call of the record's setter) without refreshing this view for it.
    template<typename Change> void edit(Change&& change)
    {
        ++_ownEdits;
        const auto done = qScopeGuard([this] { --_ownEdits; });
        std::forward<Change>(change)();
    }

private:
    int _ownEdits = 0;
    std::function<void()> _refresh;
    Subscription _subscription;
};

// One text of a record as a view edits it, read and written through the record's getter and setter.
struct RecordText
{
    KSRecordPtr record;
    std::function<QString()> read;
    std::function<void(const QString&)> write;

    template<typename RecordType>
    static RecordText of(const std::shared_ptr<RecordType>& record,
                         const QString& (RecordType::*getter)() const,
                         void (RecordType::*setter)(const QString&))
    {
        // The functions go with `record`, which keeps the object alive.
        RecordType* held = record.get();
        return { record, [held, getter] { return (held->*getter)(); },
                 [held, setter](const QString& text) { (held->*setter)(text); } };
    }
};
