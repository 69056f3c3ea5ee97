#pragma once

#include "core/records/ks_record.h"

class QWidget;
class RecordView;

// The card of the record's kind (NoteView, TaskView...), or null for a record of any other class.
RecordView* createRecordView(const KSRecordPtr& record, bool expanded, QWidget* parent = nullptr);

// Whether createRecordView makes a card for the record.
bool hasRecordView(const KSRecordPtr& record);
