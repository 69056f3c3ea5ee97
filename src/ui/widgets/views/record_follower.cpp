/*
 * Calls the refresh function on a record's change unless an edit() is running.
 */
#include "ui/widgets/views/record_follower.h"

RecordFollower::RecordFollower(KSRecord& record, std::function<void()> refresh)
    : _refresh(std::move(refresh))
    , _subscription(record.addChangeListener([this] {
        if (_ownEdits == 0)
            _refresh();
    }))
{ }
