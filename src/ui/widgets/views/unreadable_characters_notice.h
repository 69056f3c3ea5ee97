#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"

#include <QLabel>

// The line a record's card shows while its entry file holds bytes that could not be read as text:
// the user learns before a save writes the replacement character in their place.
class UnreadableCharactersNotice final : public QLabel
{
    Q_OBJECT

public:
    static constexpr const char* kText
        = "This record contains characters that could not be read; saving will replace them with \xEF\xBF\xBD";

    explicit UnreadableCharactersNotice(KSRecordPtr record, QWidget* parent = nullptr);

private:
    KSRecordPtr _record;
    Subscription _saveStateSubscription;
};
