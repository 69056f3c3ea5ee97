/*
 * Lays out a meeting's agenda text and its action items as two cards with equal stretch; both
 * editors are handed the meeting with a getter and setter pair, so the tab needs no slots and
 * keeps no copy of the values.
 */
#include "ui/views/agenda_tab.h"

#include "ui/views/form_fields.h"
#include "ui/widgets/description_field.h"
#include "ui/widgets/views/embedded_items_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Both editors are built from _meeting, not from the moved-from parameter, so _meeting must stay
// declared before them. The agenda field has no parent yet; it gets one from the layout that
// labelled puts it in.
AgendaTab::AgendaTab(MeetingPtr meeting, QWidget* parent)
    : QFrame(parent)
    , _meeting(std::move(meeting))
    , _agenda(new DescriptionField(RecordText::of(_meeting, &Meeting::agenda, &Meeting::setAgenda),
                                   kMaxAgendaLines))
    , _actionItems(EmbeddedItemsView::forList(_meeting, tr("Action Items"), &Meeting::actionItems,
                                              &Meeting::setActionItems))
{
    setObjectName(QStringLiteral("agendaTab"));
    _agenda->setObjectName(QStringLiteral("agendaField"));

    QFrame* agendaCard = form_fields::createCard(this);
    auto* agendaLayout = new QVBoxLayout(agendaCard);
    agendaLayout->setContentsMargins(16, 16, 16, 16);
    agendaLayout->addWidget(form_fields::labelled(tr("Agenda"), _agenda, agendaCard));
    agendaLayout->addStretch(1);

    QFrame* itemsCard = form_fields::createCard(this);
    auto* itemsLayout = new QVBoxLayout(itemsCard);
    itemsLayout->setContentsMargins(16, 16, 16, 16);
    itemsLayout->addWidget(_actionItems);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);
    layout->addWidget(agendaCard, 1);
    layout->addWidget(itemsCard, 1);
}
