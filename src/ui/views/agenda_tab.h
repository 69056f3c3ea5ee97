#pragma once

#include "core/records/meeting_record.h"

#include <QFrame>

class EmbeddedItemsView;
class QPlainTextEdit;

// The "Agenda" tab of a meeting: the agenda text beside the meeting's action items. Every change
// goes to the meeting through its setters; changes made in another view of the meeting show at once.
class AgendaTab final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgendaTab)

public:
    static constexpr int kMaxAgendaLines = 17;

    explicit AgendaTab(MeetingPtr meeting, QWidget* parent = nullptr);

    QPlainTextEdit* agendaField() const { return _agenda; }
    EmbeddedItemsView* actionItems() const { return _actionItems; }

private:
    MeetingPtr _meeting;
    QPlainTextEdit* _agenda;
    EmbeddedItemsView* _actionItems;
};
