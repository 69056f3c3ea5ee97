#pragma once

#include "core/lists/agenda.h"

#include <QFrame>

class QCheckBox;
class QLabel;

// One row of the agenda: a tick for a task or an item, its title, and what it belongs to and
// when. A click elsewhere on the row asks to open its record.
class AgendaRowView final : public QFrame
{
    Q_OBJECT

public:
    AgendaRowView(const lists::AgendaRow& row, QDate today, QWidget* parent = nullptr);

    const lists::AgendaRow& row() const { return _row; }
    // Null for a meeting or a birthday, which cannot be ticked.
    QCheckBox* tick() const { return _tick; }
    QString detailText() const;

signals:
    void ticked();
    void openRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    lists::AgendaRow _row;
    QDate _today;
    QCheckBox* _tick = nullptr;
};
